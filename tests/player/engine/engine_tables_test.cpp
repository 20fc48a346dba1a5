/*
 * Checks the engine's constant tables at chosen points and, where the whole table matters, by its
 * order or its limits. The period tables are covered in both directions, from a position in the
 * octave to a period and from a period back to a semitone. The parameterised suites feed rows of
 * numbers to one test body each, so a new point needs only a new row.
 */
#include "player/engine/engine_tables.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <algorithm>
#include "case_names.h"

namespace zv::player {
namespace {

// Twelve semitones of 64 steps make 768, so entry 384 is six semitones up, 1712 / sqrt(2) =
// 1210.6, and entry 768 is the next octave at half the period.
TEST(PeriodTable, OneOctaveInSixtyFourthsOfASemitone) {
  EXPECT_EQ(periodTable[0], 1712);
  EXPECT_EQ(periodTable[384], 1211);
  EXPECT_EQ(periodTable[768], 856);
  // Sorted when read backwards: a later entry may equal the one before it but must not exceed it.
  EXPECT_TRUE(std::is_sorted(periodTable.rbegin(), periodTable.rend()));
}

struct SemitoneRange {
  std::uint16_t first, last;
  std::uint8_t semitone;
};
class PeriodToSemitone : public ::testing::TestWithParam<SemitoneRange> {};
TEST_P(PeriodToSemitone, CoversItsRange) {
  const SemitoneRange r = GetParam();
  EXPECT_EQ(periodToSemitone[r.first], r.semitone);
  EXPECT_EQ(periodToSemitone[r.last], r.semitone);
}
// The ranges join without a gap from 0 to 1813. A period between two semitones counts as the
// higher note: 1711 is already semitone 1, though 1712 is semitone 0.
INSTANTIATE_TEST_SUITE_P(Ranges, PeriodToSemitone,
                         ::testing::Values(SemitoneRange{1712, 1813, 0}, SemitoneRange{1616, 1711, 1},
                                           SemitoneRange{1524, 1615, 2}, SemitoneRange{1440, 1523, 3},
                                           SemitoneRange{1356, 1439, 4}, SemitoneRange{1280, 1355, 5},
                                           SemitoneRange{1208, 1279, 6}, SemitoneRange{1140, 1207, 7},
                                           SemitoneRange{1076, 1139, 8}, SemitoneRange{1016, 1075, 9},
                                           SemitoneRange{960, 1015, 10}, SemitoneRange{0, 959, 11}),
[](const ::testing::TestParamInfo<SemitoneRange>& i) {
  // GoogleTest accepts only letters, digits and underscores here, and the names must differ.
  return "periods" + std::to_string(i.param.first) + "to" + std::to_string(i.param.last);
});

struct WavePoint {
  const char* name;
  std::uint8_t wave;
  std::uint8_t phase;
  std::int16_t value;
};
class Waveforms : public ::testing::TestWithParam<WavePoint> {};
TEST_P(Waveforms, HaveTheirShape) {
  const WavePoint w = GetParam();
  EXPECT_EQ(waveforms[w.wave][w.phase], w.value);
}
// The ramps move by 2 per phase, so they end one step short of the far peak: 256 - 2 x 255 = -254.
// The sine at phase 32 is 256 x sin 45° = 181.
INSTANTIATE_TEST_SUITE_P(
    Points, Waveforms,
    ::testing::Values(WavePoint{"SineStart", kWaveSine, 0, 0}, WavePoint{"SineTop", kWaveSine, 64, 256},
                      WavePoint{"SineEighth", kWaveSine, 32, 181}, WavePoint{"SineBottom", kWaveSine, 192, -256},
                      WavePoint{"RampDownStart", kWaveRampDown, 0, 256},
                      WavePoint{"RampDownEnd", kWaveRampDown, 255, -254},
                      WavePoint{"SquareHigh", kWaveSquare, 127, 256}, WavePoint{"SquareLow", kWaveSquare, 128, -256},
                      WavePoint{"RampUpStart", kWaveRampUp, 0, -256}, WavePoint{"RampUpEnd", kWaveRampUp, 255, 254}),
    testing::ByName{});

TEST(Waveforms, RandomTableStaysInItsRange) {
  const auto& r = waveforms[kWaveRandom];
  EXPECT_GE(*std::min_element(r.begin(), r.end()), -256);
  EXPECT_LE(*std::max_element(r.begin(), r.end()), 255);
  // Both signs must occur more than 64 times, so a constant or one-sided table fails even though
  // it keeps to the range.
  EXPECT_GT(std::count_if(r.begin(), r.end(), [](int v) { return v < 0; }), 64);
  EXPECT_GT(std::count_if(r.begin(), r.end(), [](int v) { return v > 0; }), 64);
}

TEST(Waveforms, NumberBeyondTheTablesReadsTheSine) {
  EXPECT_EQ(waveformValue(kWaveSquare, 200), -256);
  EXPECT_EQ(waveformValue(5, 64), 256);
  EXPECT_EQ(waveformValue(255, 64), 256);
}

// The index is the channel count less one.
TEST(DefaultVolumeFactor, FallsWithTheChannelCount) {
  EXPECT_EQ(defaultVolumeFactor[0], 64);
  EXPECT_EQ(defaultVolumeFactor[7], 62);  // 8 channels
  EXPECT_EQ(defaultVolumeFactor[31], 54);
  EXPECT_TRUE(std::is_sorted(defaultVolumeFactor.rbegin(), defaultVolumeFactor.rend()));
}

}  // namespace
}  // namespace zv::player
