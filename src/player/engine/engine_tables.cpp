/*
 * Works out the period table, the period-to-semitone map and the waveforms from formulas, one
 * function per table, when the constants at the end are initialised. The engine then only reads
 * them. They are filled by ordinary function calls, so static initialisers in other source files
 * cannot count on finding them ready.
 */
#include "player/engine/engine_tables.h"

#include <cmath>
#include <numbers>

namespace zv::player {
namespace {

std::array<std::uint16_t, kPeriodTableSize> makePeriodTable() {
  std::array<std::uint16_t, kPeriodTableSize> t{};
  for (std::size_t k = 0; k < t.size(); ++k) {
    t[k] = static_cast<std::uint16_t>(std::lround(1712.0 * std::exp2(-static_cast<double>(k) / 768.0)));
  }
  return t;
}

// Lower bound of each semitone's range of normalised periods; everything
// below 960 is B.
constexpr std::array<std::uint16_t, 12> semitoneFloor{1712, 1616, 1524, 1440, 1356, 1280,
                                                      1208, 1140, 1076, 1016, 960,  0};

std::array<std::uint8_t, kPeriodToSemitoneSize> makePeriodToSemitone() {
  std::array<std::uint8_t, kPeriodToSemitoneSize> t{};
  for (std::size_t v = 0; v < t.size(); ++v) {
    // The floors descend, so the search stops at the first one not above v, and the final 0 ends
    // it for every v. Period 1500 lies below 1712, 1616 and 1524 but not below 1440, which gives
    // semitone 3.
    std::uint8_t s = 0;
    while (v < semitoneFloor[s]) ++s;
    t[v] = s;
  }
  return t;
}

// A fixed pseudo-random table in -256..255: a 32-bit linear congruential
// generator, its top bits taken.
WaveformTable makeRandom() {
  WaveformTable t{};
  std::uint32_t seed = 0x1234567u;
  for (auto& v : t) {
    seed = seed * 134775813u + 1u;
    v = static_cast<std::int16_t>(static_cast<int>(seed >> 23) - 256);
  }
  return t;
}

std::array<WaveformTable, kWaveformCount> makeWaveforms() {
  std::array<WaveformTable, kWaveformCount> w{};
  for (int k = 0; k < static_cast<int>(kWaveformLength); ++k) {
    w[kWaveSine][k] = static_cast<std::int16_t>(std::lround(256.0 * std::sin(2.0 * std::numbers::pi * k / 256.0)));
    // Runs from 256 at k = 0 to -254 at k = 255; -256 is not reached.
    w[kWaveRampDown][k] = static_cast<std::int16_t>(256 - 2 * k);
    w[kWaveSquare][k] = static_cast<std::int16_t>(k < 128 ? 256 : -256);
    w[kWaveRampUp][k] = static_cast<std::int16_t>(-256 + 2 * k);
  }
  w[kWaveRandom] = makeRandom();
  return w;
}

}  // namespace

const std::array<std::uint16_t, kPeriodTableSize> periodTable = makePeriodTable();
const std::array<std::uint8_t, kPeriodToSemitoneSize> periodToSemitone = makePeriodToSemitone();
const std::array<WaveformTable, kWaveformCount> waveforms = makeWaveforms();

}  // namespace zv::player
