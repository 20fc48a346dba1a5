// The FastTracker II module layout (version 0104h) as plain records, and the
// writer that turns a song into the bytes of an .xm file: the fixed header,
// packed patterns, instrument and sample headers and delta-coded sample data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::zwipo {

// One pattern cell as the file stores it: 0 in a field means "not present".
// Note 1..96 is C-0..B-7, 97 is key-off; instrument is 1-based; volume is
// the volume-column byte (10h..50h set volume, 60h..FFh commands); effect is
// 0..35 (0-9, then A-Z) with its parameter, absent only when both are 0.
struct Cell {
  std::uint8_t note = 0;
  std::uint8_t instrument = 0;
  std::uint8_t volume = 0;
  std::uint8_t effect = 0;
  std::uint8_t param = 0;

  bool operator==(const Cell&) const = default;
};

constexpr std::uint8_t keyOffNote = 97;

struct Pattern {
  int rows = 64;
  int channels = 8;
  std::vector<Cell> cells;  // row-major, rows x channels

  Pattern() = default;
  Pattern(int rowCount, int channelCount);
  Cell& at(int row, int channel);
  const Cell& at(int row, int channel) const;
};

struct EnvelopePoint {
  std::uint16_t tick = 0;
  std::uint16_t value = 0;  // 0..64
};

struct Envelope {
  bool enabled = false;
  std::vector<EnvelopePoint> points;  // at most 12, the first at tick 0
  std::optional<int> sustain;         // point index
  std::optional<int> loopStart;       // point indices, both set or neither
  std::optional<int> loopEnd;
};

enum class LoopType : std::uint8_t { none = 0, forward = 1, pingPong = 2 };

struct Sample {
  std::string name;
  bool sixteenBit = false;
  std::vector<std::int16_t> values;  // -128..127 for 8-bit samples
  LoopType loop = LoopType::none;
  std::uint32_t loopStart = 0;   // in sample values, not bytes
  std::uint32_t loopLength = 0;  // in sample values
  std::uint8_t volume = 64;
  std::int8_t finetune = 0;  // 1/128 semitone
  std::uint8_t panning = 128;
  std::int8_t relativeNote = 0;
};

struct AutoVibrato {
  std::uint8_t type = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
  std::uint8_t sweep = 0;
  std::uint8_t depth = 0;
  std::uint8_t rate = 0;
};

struct Instrument {
  std::string name;
  std::vector<Sample> samples;         // at most 16
  std::array<std::uint8_t, 96> keymap{};  // sample index per note C-0..B-7
  Envelope volumeEnvelope;
  Envelope panningEnvelope;
  AutoVibrato vibrato;
  std::uint16_t fadeout = 0;
};

struct Song {
  std::string name;
  std::string tracker;
  int channels = 8;
  int speed = 6;
  int bpm = 125;
  int restartPosition = 0;
  bool linearFrequencies = true;
  std::vector<std::uint8_t> order;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// Everything in the song that the file format cannot hold or that other
// players would reject; empty when the song can be written.
std::vector<std::string> songProblems(const Song& song);

// The packed pattern data: per cell either the five raw bytes (all fields
// present) or a flag byte 80h + one bit per present field, followed by them.
std::vector<std::uint8_t> packPattern(const Pattern& pattern);

// Sample data as the file stores it: each value minus the previous one
// (8-bit: bytes, 16-bit: little-endian words), starting from 0.
std::vector<std::uint8_t> deltaEncode(const Sample& sample);

// The whole file. Call only for a song without problems.
std::vector<std::uint8_t> writeXm(const Song& song);

}  // namespace zv::zwipo
