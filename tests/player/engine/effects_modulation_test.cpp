// Vibrato, tremolo, tremor and the waveform selects, tick by tick on a song
// at speed 6: the row tick, then five later ticks.
#include <gtest/gtest.h>

#include "case_name.h"
#include "tick_cases.h"
#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/engine/effect_dispatch.h"
#include "player/engine/engine_tables.h"

namespace zv::player {
namespace {

using testing::TickCase;
using testing::XmCell;

constexpr std::uint8_t kC4 = 49;
constexpr std::uint8_t kVibrato = 0x4, kVibratoSlide = 0x6, kTremolo = 0x7, kExt = 0xE, kTremor = 0x1D;
constexpr bool kAmiga = false;
constexpr std::uint8_t vol(int v) { return static_cast<std::uint8_t>(0x10 + v); }

XmCell note(std::uint8_t effect = 0, std::uint8_t param = 0, std::uint8_t volume = 0) {
  return {kC4, 1, volume, effect, param};
}
XmCell fx(std::uint8_t effect, std::uint8_t param, std::uint8_t volume = 0) { return {0, 0, volume, effect, param}; }

class ModulationEffects : public ::testing::TestWithParam<TickCase> {};
TEST_P(ModulationEffects, TickByTick) { EXPECT_EQ(testing::playTicks(GetParam()), GetParam().values); }

using testing::periodDeltaOf;
INSTANTIATE_TEST_SUITE_P(
    Vibrato, ModulationEffects,
    ::testing::Values(
        // Speed 15 x 4, depth 8 on the sine: phase 60 first, (255 x 8) >> 5 = 63.
        TickCase{"Sine4F8", {{{0, note(kVibrato, 0xF8)}}}, 0, periodDeltaOf, {0, 63, 12, -62, -25, 56}, kAmiga},
        TickCase{"LeavesThePeriod", {{{0, note(kVibrato, 0xF8)}}}, 0, testing::periodOf,
                 {1712, 1712, 1712, 1712, 1712, 1712}, kAmiga},
        // The phase runs on over the rows; 40y keeps the speed A x 4, 4x0 the depth.
        TickCase{"NewDepthKeepsTheSpeed", {{{0, note(kVibrato, 0xA3)}}, {{0, fx(kVibrato, 0x05)}}}, 1, periodDeltaOf,
                 {0, -16, 22, 40, 22, -16}, kAmiga},
        TickCase{"ParameterZeroKeepsBoth", {{{0, note(kVibrato, 0xA3)}}, {{0, fx(kVibrato, 0)}}}, 1, periodDeltaOf,
                 {0, -10, 13, 24, 13, -10}, kAmiga},
        // Volume column A8h sets speed 8 x 4, B4h vibrates with depth 4.
        TickCase{"VolumeByte", {{{0, note(0, 0, 0xA8)}}, {{0, fx(0, 0, 0xB4)}}}, 1, periodDeltaOf,
                 {0, 22, 32, 22, 0, -23}, kAmiga},
        TickCase{"WithVolumeSlideRunsOn", {{{0, note(kVibrato, 0x44)}}, {{0, fx(kVibratoSlide, 0x02)}}}, 1,
                 periodDeltaOf, {0, 22, 12, 0, -13, -23}, kAmiga},
        TickCase{"WithVolumeSlideSlides", {{{0, note(kVibrato, 0x44)}}, {{0, fx(kVibratoSlide, 0x02)}}}, 1,
                 testing::volumeOf, {64, 62, 60, 58, 56, 54}, kAmiga},
        TickCase{"WithVolumeSlideFromMemory", {{{0, note(kVibrato, 0x44)}}, {{0, fx(kVibratoSlide, 0)}}}, 1,
                 testing::volumeOf, {64, 60, 56, 52, 48, 44}, kAmiga}),
    testing::ByName{});

// Speed 8 x 4 and depth 4 on row 1 after a waveform select on row 0.
std::vector<testing::XmRow> vibratoAfterWaveform(std::uint8_t select) {
  return {{{0, note(kExt, select)}}, {{0, fx(kVibrato, 0x84)}}};
}
INSTANTIATE_TEST_SUITE_P(
    Waveforms, ModulationEffects,
    ::testing::Values(TickCase{"Sine", vibratoAfterWaveform(0x40), 1, periodDeltaOf, {0, 22, 32, 22, 0, -23}, kAmiga},
                      TickCase{"RampDown", vibratoAfterWaveform(0x41), 1, periodDeltaOf, {0, 24, 16, 8, 0, -8}, kAmiga},
                      TickCase{"Square", vibratoAfterWaveform(0x42), 1, periodDeltaOf, {0, 32, 32, 32, -32, -32},
                               kAmiga},
                      // E44..E47 ask for no restart at a note; every note restarts the
                      // phase here, so they play waveforms 0..3.
                      TickCase{"SquareWithoutRestart", vibratoAfterWaveform(0x46), 1, periodDeltaOf,
                               {0, 32, 32, 32, -32, -32}, kAmiga},
                      TickCase{"SineWithoutRestart", vibratoAfterWaveform(0x44), 1, periodDeltaOf,
                               {0, 22, 32, 22, 0, -23}, kAmiga}),
    testing::ByName{});

using testing::volumeOf;
INSTANTIATE_TEST_SUITE_P(
    Tremolo, ModulationEffects,
    ::testing::Values(
        // Depth 15 on 60 swings by up to 60: kept to 64 at the top, 0 at the square's bottom.
        TickCase{"SquareClampsAtBothEnds",
                 {{{0, note(kTremolo, 0x4F, vol(60))}, {1, fx(kExt, 0x72)}}, {{0, fx(kTremolo, 0)}}}, 0, volumeOf,
                 {60, 64, 64, 64, 64, 64, 64, 64, 64, 0, 0, 0}},
        TickCase{"SwingsAroundTheBaseVolume",
                 {{{0, note(kTremolo, 0x4F, vol(60))}, {1, fx(kExt, 0x72)}}, {{0, fx(kTremolo, 0)}}}, 0,
                 testing::baseVolumeOf, {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60}},
        TickCase{"SineAt32", {{{0, note(kTremolo, 0x84, vol(32))}}}, 0, volumeOf, {32, 43, 48, 43, 32, 20}},
        // 7A0 sets the depth to 0: the volume returns to the base.
        TickCase{"DepthZero", {{{0, note(kTremolo, 0x4F, vol(60))}}, {{0, fx(kTremolo, 0xA0)}}}, 1, volumeOf,
                 {64, 60, 60, 60, 60, 60}}),
    testing::ByName{});

INSTANTIATE_TEST_SUITE_P(
    Tremor, ModulationEffects,
    ::testing::Values(
        // T21: two later ticks on, one off; a tremor continued on the next row keeps its phase.
        TickCase{"T21OnOnOff", {{{0, note(kTremor, 0x21)}}, {{0, fx(kTremor, 0)}}}, 0, volumeOf,
                 {64, 64, 64, 0, 64, 64, 64, 0, 64, 64, 0, 64}},
        TickCase{"HoldsTheVolumeItBeganWith", {{{0, note(kTremor, 0x11, vol(32))}}}, 0, volumeOf,
                 {32, 32, 0, 32, 0, 32}},
        // Times of 0 act as 1.
        TickCase{"TimesZeroAlternate", {{{0, note(kTremor, 0)}}}, 0, volumeOf, {64, 64, 0, 64, 0, 64}},
        // Stopped in its off phase, the channel stays silent.
        TickCase{"EndsSilentInTheOffPhase", {{{0, note(kTremor, 0x12, vol(32))}}, {}}, 0, volumeOf,
                 {32, 32, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0}}),
    testing::ByName{});

// --- the handlers alone, on a player without a song

struct Bare {
  Bare() { player.song.channelCount = 1; }
  ChannelState& channel() { return player.channels[0]; }
  Machine machine;
  DataArea data;
  ModulePlayer player{machine, data};
};

// A vibrato that begins on the row starts from the sounding pitch: the
// effect column's from the channel's frequency (194), the volume column's
// from the value last written to the card (210, say an arpeggio's note). One
// running on from the row before keeps its own (180).
struct VibratoStartCase {
  const char* name;
  std::uint8_t code;    // the effect column's code, or
  std::uint8_t volume;  // the volume column's byte (0: none)
  std::uint8_t active, prevActive;
  int from;
};
void PrintTo(const VibratoStartCase& c, std::ostream* os) { *os << c.name; }
class VibratoStart : public ::testing::TestWithParam<VibratoStartCase> {};
TEST_P(VibratoStart, FromTheSoundingPitch) {
  const VibratoStartCase& v = GetParam();
  Bare b;
  ChannelState& c = b.channel();
  c.frequency = 194;
  c.lastFrequency = 210;
  c.vibratoFrequency = 180;
  c.vibratoActive = v.active;
  c.prevVibratoActive = v.prevActive;
  if (v.volume != 0) {
    c.rowVolume = v.volume;
    rowTickVolumeEffect(b.player, 0);
  } else {
    rowTickEffect(b.player, 0, v.code, 0x43);
  }
  EXPECT_EQ(c.vibratoFrequency, v.from);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, VibratoStart,
    ::testing::Values(VibratoStartCase{"EffectColumn", fx::kVibrato, 0, 1, 0, 194},
                      VibratoStartCase{"WithVolumeSlide", fx::kVibratoVolSlide, 0, 1, 0, 194},
                      VibratoStartCase{"FineVibrato", fx::kFineVibrato, 0, 1, 0, 194},
                      // The volume byte's vibrato of depth 3 (XM's B3 in the volume column).
                      VibratoStartCase{"VolumeColumn", 0, 0xA3, 2, 0, 210},
                      VibratoStartCase{"RunningOn", fx::kVibrato, 0, 1, 1, 180},
                      VibratoStartCase{"VolumeColumnRunningOn", 0, 0xA3, 2, 2, 180}),
    testing::ByName{});

struct PeakCase {
  const char* name;
  std::uint8_t code;
  int peak;
};
class VibratoPeak : public ::testing::TestWithParam<PeakCase> {};
// Depth 15 at the sine's top (phase 64).
TEST_P(VibratoPeak, AtDepthFifteen) {
  Bare b;
  ChannelState& c = b.channel();
  c.vibratoDepth = 15;
  c.vibratoSpeed = 64;
  laterTickEffect(b.player, 0, GetParam().code, 0x0F);
  EXPECT_EQ(c.vibratoPhase, 64);
  EXPECT_EQ(c.periodDelta, GetParam().peak);
}
INSTANTIATE_TEST_SUITE_P(Codes, VibratoPeak,
                         ::testing::Values(PeakCase{"Vibrato", fx::kVibrato, 120},
                                           PeakCase{"FineVibrato", fx::kFineVibrato, 30},
                                           PeakCase{"WithVolumeSlide", fx::kVibratoVolSlide, 120}),
                         testing::ByName{});

// Any waveform number an effect can carry reads one of the first four
// tables, at the phase the vibrato and tremolo have reached.
TEST(WaveformSelect, EveryParameterPicksOneOfTheFourEffectWaveforms) {
  Bare b;
  ChannelState& c = b.channel();
  c.vibratoDepth = 8;
  c.vibratoSpeed = 16;
  c.tremoloDepth = 4;
  c.tremoloSpeed = 16;
  c.baseVolume = 32;
  for (int n = 0; n < 256; ++n) {
    const auto param = static_cast<std::uint8_t>(n);
    rowTickEffect(b.player, 0, fx::kVibratoWaveform, param);
    rowTickEffect(b.player, 0, fx::kTremoloWaveform, param);
    c.periodDelta = 0;
    laterTickEffect(b.player, 0, fx::kVibrato, 0);
    laterTickEffect(b.player, 0, fx::kTremolo, 0);
    const int v = waveforms[n & 3][c.vibratoPhase];
    ASSERT_EQ(c.periodDelta, (v * 8) >> 5) << n;
    ASSERT_EQ(c.volume, 32 + ((waveforms[n & 3][c.tremoloPhase] * 4) >> 6)) << n;
  }
}

TEST(Tremor, ContinuedWithANewParameterKeepsItsPhase) {
  Bare b;
  ChannelState& c = b.channel();
  c.volume = 40;
  c.prevEffect = fx::kNone;
  rowTickEffect(b.player, 0, fx::kTremor, 0x23);
  laterTickEffect(b.player, 0, fx::kTremor, 0x23);
  c.prevEffect = fx::kTremor;
  rowTickEffect(b.player, 0, fx::kTremor, 0x45);
  EXPECT_EQ(c.tremorCount, 1);
  EXPECT_EQ(c.tremorOn, 1);
  EXPECT_EQ(c.tremorOnTime, 4);
  EXPECT_EQ(c.tremorOffTime, 5);
  EXPECT_EQ(c.tremorVolume, 40);
}

}  // namespace
}  // namespace zv::player
