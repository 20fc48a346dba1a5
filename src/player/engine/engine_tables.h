#pragma once
// The constant tables the engine computes pitch and modulation from: the
// periods of one octave, the period-to-semitone ranges, the modulation
// waveforms and the automatic loudness by channel count.
#include <array>
#include <cstdint>

#include "player/engine/channel_state.h"

namespace zv::player {

// Entry k = 1712 x 2^(-k/768), rounded: one octave in 1/64 semitone, from C
// (1712) down to the next C (856).
constexpr std::size_t kPeriodTableSize = 769;
extern const std::array<std::uint16_t, kPeriodTableSize> periodTable;

// A period normalised into 0..1813 gives its semitone 0..11.
constexpr std::size_t kPeriodToSemitoneSize = 1814;
extern const std::array<std::uint8_t, kPeriodToSemitoneSize> periodToSemitone;

// Five waveforms of 256 signed values (sine, ramp down, square, random, ramp
// up), by the numbers of enum Waveform.
using WaveformTable = std::array<std::int16_t, kWaveformLength>;
extern const std::array<WaveformTable, kWaveformCount> waveforms;

// The value of waveform number at phase; a number beyond the tables reads
// the sine.
inline std::int16_t waveformValue(std::uint8_t number, std::uint8_t phase) {
  return waveforms[number < kWaveformCount ? number : std::uint8_t{kWaveSine}][phase];
}

// The start volume factor by channelCount - 1 when the start call leaves the
// loudness to the player (64 = unchanged).
inline constexpr std::array<std::uint8_t, 32> defaultVolumeFactor{
    64, 64, 64, 64, 64, 63, 63, 62, 62, 61, 61, 60, 60, 59, 59, 58,
    58, 58, 57, 57, 57, 56, 56, 56, 56, 55, 55, 55, 55, 54, 54, 54};

}  // namespace zv::player
