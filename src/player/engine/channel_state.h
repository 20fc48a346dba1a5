#pragma once
// One pattern channel's playback state: what its row said, the instrument
// and sample it plays, its pitch, loudness, envelopes and the state of the
// effects it runs. The engine keeps 32 of them; the first channelCount are
// used. Every field starts at 0 unless its comment gives another start value
// (StartMusic clears the records and then sets those).
#include <array>
#include <cstdint>

#include "player/loader/song_data.h"

namespace zv::player {

// The waveforms the modulations read from, by their number in the waveform
// tables.
enum Waveform : std::uint8_t { kWaveSine = 0, kWaveRampDown = 1, kWaveSquare = 2, kWaveRandom = 3, kWaveRampUp = 4 };
constexpr std::size_t kWaveformCount = 5;
constexpr std::size_t kWaveformLength = 256;

// The top of every volume the engine keeps: a channel's, the global and the
// master volume all run 0..64.
constexpr std::uint16_t kTopVolume = 64;
// autoVibSweepPos once the auto-vibrato's sweep has reached full depth.
constexpr std::uint8_t kSweepDone = 0xFF;
// What the card output does with a channel's voice at the next pass.
enum VoiceCommand : std::uint8_t { kVoiceKeep = 0, kVoiceLoadStopped = 1, kVoiceLoadAndStart = 2 };

// A channel's period before its first note, after a start or a new position.
constexpr std::uint32_t kStartPeriod = 0x3580;

// An envelope as a channel plays it: the instrument's shape, copied when a
// row picks the instrument's sample, and where the channel stands on it.
struct ChannelEnvelope {
  EnvelopeShape shape;
  std::uint16_t pos = 0;   // ticks
  std::uint8_t point = 0;  // the point at or before pos
  std::uint8_t value = 0;  // 0..64 at pos; for panning 32 = no shift
};

struct ChannelState {
  std::uint8_t rowInstrument = 0;   // instrument byte of the current row's cell (FFh = none)
  std::uint16_t instrument = 0;     // current instrument (FFh after a start)
  std::uint16_t prevInstrument = 0; // restored when a row names a nonexistent instrument
  std::uint16_t sample = 0;         // sample number within the instrument
  std::uint32_t voiceStart = 0;     // card address of the sample (16-bit form for 16-bit data)
  std::uint32_t voiceEnd = 0;       // card address of the playback end
  std::uint32_t voiceLoop = 0;      // card address of the loop start
  std::uint32_t sampleEnd = 0;      // bytes; bound of the sample offset
  std::uint8_t loopMode = 0;        // 0 none, 1 forward, 2 ping-pong
  std::uint32_t periodFactor = 0;   // 4096: C-4 plays at 8363 Hz
  std::uint16_t sampleVolume = 0;   // the sample's default volume 0..64
  std::uint8_t samplePan = 0;

  ChannelEnvelope volEnv;
  ChannelEnvelope panEnv;

  std::uint8_t pan = 0;           // 0..255, 128 = centre
  std::uint8_t finalPan = 0;      // after the panning envelope
  std::uint8_t prevFinalPan = 0;
  std::uint8_t hasEnvelopes = 0;  // the instrument carries the envelope block
  std::uint8_t relSemitone = 0;   // the sample's relative note: semitone 0..11
  std::int8_t relOctave = 0;      // and signed octave

  // Instrument auto-vibrato.
  std::uint8_t autoVibTable = kWaveSine;  // a waveform number
  std::uint8_t autoVibSweep = 0;
  std::uint8_t autoVibSweepPos = 0;       // FFh = sweep complete
  std::uint8_t autoVibDepth = 0;
  std::uint8_t autoVibRate = 0;
  std::uint8_t autoVibPhase = 0;
  std::int32_t autoVibDelta = 0;          // this tick's pitch offset

  std::uint16_t fadeoutRate = 0;
  std::uint16_t fadeoutVolume = 0;  // 8000h = full
  std::uint8_t is16Bit = 0;

  // Notes and pitch.
  std::uint8_t rowNote = 0;        // note byte of the current row's cell
  std::uint8_t noteSemitone = 0;   // the note as written
  std::uint8_t pitchSemitone = 0;  // transposed by the relative note
  std::uint8_t noteOctave = 0;
  std::uint8_t pitchOctave = 0;    // 0..9
  std::uint8_t pitchFine = 0;      // 1/64 semitone (linear frequencies)
  std::uint32_t period = 0;        // larger is lower (13696 after a start)
  std::int32_t periodDelta = 0;    // the effects' pitch offset for one tick
  std::uint16_t frequency = 0;     // the card's frequency value for period
  std::uint16_t prevFrequency = 0; // frequency at the last voice output pass
  std::uint16_t lastFrequency = 0; // last value written to the card

  // Loudness.
  std::uint16_t volume = 0;          // 0..64
  std::uint16_t baseVolume = 0;      // without tremolo
  std::uint16_t tickStartVolume = 0;
  std::uint16_t finalVolume = 0;     // 0..256, index into scaledVolume
  std::uint16_t prevFinalVolume = 0; // what the card was last set or ramped to
  std::uint8_t rowVolume = 0;        // volume byte of the current row's cell
  std::uint8_t keyOff = 0;

  // Effects.
  std::uint8_t effect = 0;          // internal effect code (7Fh none after a start)
  std::uint8_t effectParam = 0;
  std::uint8_t prevEffect = 0;
  std::uint8_t effectMemory = 0;    // last non-zero parameter of this channel
  std::uint8_t rowTick = 0;         // 0 on the row's first tick
  std::uint8_t retrigCount = 0;
  std::uint8_t vibratoPhase = 0;
  std::uint8_t vibratoDepth = 0;
  std::uint8_t vibratoSpeed = 0;
  std::uint8_t prevVibratoActive = 0;
  std::uint8_t vibratoActive = 0;   // 1 vibrato effect, 2 volume-column vibrato
  std::uint16_t vibratoFrequency = 0;
  std::uint8_t tremoloPhase = 0;
  std::uint8_t tremoloDepth = 0;
  std::uint8_t tremoloSpeed = 0;
  std::uint32_t portaTarget = 0;    // a period, or a pitch in 1/64 semitone
  std::uint16_t portaSpeed = 0;
  std::uint8_t portaActive = 0;     // the row's note is not triggered
  std::uint8_t tremorCount = 0;
  std::uint8_t tremorOn = 0;
  std::uint8_t tremorOnTime = 0;
  std::uint8_t tremorOffTime = 0;
  std::uint16_t tremorVolume = 0;
  std::uint8_t loopJump = 0;
  std::uint8_t loopCount = 0;
  std::uint16_t loopRow = 0;
  std::array<std::uint16_t, 3> arpFrequency{};
  std::uint16_t arpStep = 0;
  std::uint8_t arpActive = 0;
  std::uint8_t prevArpActive = 0;
  std::uint8_t glissando = 0;
  std::uint16_t sampleOffset = 0;   // applied at the next voice start

  // Card output and the level meter.
  std::uint8_t voiceCommand = 0;    // a VoiceCommand: 0 nothing, 1 reload and leave stopped, 2 reload and start
  std::uint8_t level = 0;
  std::uint8_t levelClock = 0;
  std::uint8_t notePending = 0;
  std::uint8_t noteStarted = 0;
  std::uint32_t meterStamp = 0;     // the PlayerState::meterSteps the three meter fields stand at
};

using ChannelStates = std::array<ChannelState, kMaxChannels>;

}  // namespace zv::player
