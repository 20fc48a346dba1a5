// Volume, global volume and panning effects, tick by tick on a song at
// speed 6: the row tick, then five later ticks.
#include <gtest/gtest.h>

#include "case_name.h"
#include "tick_cases.h"
#include "player/engine/effect_dispatch.h"

namespace zv::player {
namespace {

using testing::TickCase;
using testing::XmCell;

// XM's effect letters and notes as the file writes them.
constexpr std::uint8_t kC4 = 49;
constexpr std::uint8_t kPortaUp = 0x1, kSetPan = 0x8, kVolSlide = 0xA, kJump = 0xB, kSetVol = 0xC, kExt = 0xE,
                       kGlobal = 0x10, kGlobalSlide = 0x11, kPanSlide = 0x19;
// XM's volume column: 10h..50h set 0..64; the commands follow.
constexpr std::uint8_t vol(int v) { return static_cast<std::uint8_t>(0x10 + v); }

XmCell note(std::uint8_t volume = 0, std::uint8_t effect = 0, std::uint8_t param = 0) {
  return {kC4, 1, volume, effect, param};
}
XmCell fx(std::uint8_t effect, std::uint8_t param, std::uint8_t volume = 0) { return {0, 0, volume, effect, param}; }

void fastSlides(ModulePlayer& p) { p.song.fastVolumeSlides = 1; }
void panEffectsOff(ModulePlayer& p) { p.state.panEffectsEnabled = 0; }

class VolumeEffects : public ::testing::TestWithParam<TickCase> {};
TEST_P(VolumeEffects, TickByTick) { EXPECT_EQ(testing::playTicks(GetParam()), GetParam().values); }

using testing::volumeOf;
INSTANTIATE_TEST_SUITE_P(
    Volume, VolumeEffects,
    ::testing::Values(
        TickCase{"SlideUp", {{{0, note(vol(32), kVolSlide, 0x20)}}}, 0, volumeOf, {32, 34, 36, 38, 40, 42}},
        // The low nibble wins: A23 only slides down.
        TickCase{"SlideA23OnlyDown", {{{0, note(vol(32), kVolSlide, 0x23)}}}, 0, volumeOf, {32, 29, 26, 23, 20, 17}},
        TickCase{"SlideDownStopsAtZero", {{{0, note(vol(5), kVolSlide, 0x02)}}}, 0, volumeOf, {5, 3, 1, 0, 0, 0}},
        TickCase{"SlideUpStopsAt64", {{{0, note(vol(58), kVolSlide, 0x40)}}}, 0, volumeOf, {58, 62, 64, 64, 64, 64}},
        // One memory for every effect: the portamento's 20h slides the volume up by 2.
        TickCase{"SlideTakesThePortamentosParameter",
                 {{{0, note(vol(32), kPortaUp, 0x20)}}, {{0, fx(kVolSlide, 0)}}}, 1, volumeOf,
                 {32, 34, 36, 38, 40, 42}},
        // A row without an effect between the parameter and its recall keeps the memory.
        TickCase{"MemoryOutlastsARowWithoutEffect",
                 {{{0, note(vol(32), kPortaUp, 0x20)}}, {}, {{0, fx(kVolSlide, 0)}}}, 2, volumeOf,
                 {32, 34, 36, 38, 40, 42}},
        TickCase{"MemoryIsStoredForTheLaterTicks",
                 {{{0, note(vol(32), kPortaUp, 0x20)}}, {{0, fx(kVolSlide, 0)}}}, 1, testing::effectParamOf,
                 {0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
        TickCase{"FastSlidesAlsoSlideOnTheRowTick", {{{0, note(vol(32), kVolSlide, 0x03)}}}, 0, volumeOf,
                 {29, 26, 23, 20, 17, 14}, true, fastSlides},
        // EA0 after a row with 30h: 20 + 48, kept to 64.
        TickCase{"FineSlideUpFromMemory", {{{0, note(vol(20), kPortaUp, 0x30)}}, {{0, fx(kExt, 0xA0)}}}, 1, volumeOf,
                 {64, 64, 64, 64, 64, 64}},
        TickCase{"FineSlideDownOnTheRowTickOnly", {{{0, note(vol(32), kExt, 0xB4)}}}, 0, volumeOf,
                 {28, 28, 28, 28, 28, 28}},
        TickCase{"FineSlideDownStopsAtZero", {{{0, note(vol(3), kExt, 0xB4)}}}, 0, volumeOf, {0, 0, 0, 0, 0, 0}},
        // Cxx beside an occupied volume column stays an effect; 50h is kept to 64.
        TickCase{"SetVolumeKeptTo64", {{{0, note(vol(16), kSetVol, 0x50)}}}, 0, volumeOf, {64, 64, 64, 64, 64, 64}},
        // The volume column's slides: 6xh down, 7xh up, 8xh and 9xh fine.
        TickCase{"VolumeByteSlideDown", {{{0, note(0x63)}}}, 0, volumeOf, {64, 61, 58, 55, 52, 49}},
        TickCase{"VolumeByteSlideUp", {{{0, note(vol(32))}}, {{0, fx(0, 0, 0x73)}}}, 1, volumeOf,
                 {32, 35, 38, 41, 44, 47}},
        TickCase{"VolumeByteFineDown", {{{0, note(vol(32))}}, {{0, fx(0, 0, 0x85)}}}, 1, volumeOf,
                 {27, 27, 27, 27, 27, 27}},
        TickCase{"VolumeByteFineUp", {{{0, note(vol(32))}}, {{0, fx(0, 0, 0x95)}}}, 1, volumeOf,
                 {37, 37, 37, 37, 37, 37}},
        // A volume byte's slide of 0 does nothing and takes nothing from the memory.
        TickCase{"VolumeByteFineUpByZeroIgnoresTheMemory",
                 {{{0, note(vol(32), kPortaUp, 0x30)}}, {{0, fx(0, 0, 0x90)}}}, 1, volumeOf,
                 {32, 32, 32, 32, 32, 32}},
        TickCase{"VolumeByteSlideUpByZeroLeavesB00AtZero",
                 {{{0, note(vol(32), kVolSlide, 0x20)}}, {{0, fx(kJump, 0, 0x70)}}}, 1, testing::effectParamOf,
                 {0, 0, 0, 0, 0, 0}},
        TickCase{"VolumeByteSlideBesideAnEffectSlide",
                 {{{0, note(0x62, kVolSlide, 0x10)}}}, 0, volumeOf, {64, 63, 62, 61, 60, 59}}),
    testing::ByName{});

using testing::globalVolumeOf;
INSTANTIATE_TEST_SUITE_P(
    GlobalVolume, VolumeEffects,
    ::testing::Values(TickCase{"SetKeptTo64", {{{0, fx(kGlobal, 0x41)}}}, 0, globalVolumeOf, {64, 64, 64}},
                      TickCase{"Set", {{{0, fx(kGlobal, 0x20)}}}, 0, globalVolumeOf, {32, 32, 32}},
                      // The high nibble wins: H23 only rises.
                      TickCase{"SlideH23OnlyUp", {{{0, fx(kGlobal, 0x20)}}, {{0, fx(kGlobalSlide, 0x23)}}}, 1,
                               globalVolumeOf, {32, 34, 36, 38, 40, 42}},
                      TickCase{"SlideDownStopsAtZero", {{{0, fx(kGlobal, 0x04)}}, {{0, fx(kGlobalSlide, 0x03)}}}, 1,
                               globalVolumeOf, {4, 1, 0, 0, 0, 0}},
                      TickCase{"SlideUpStopsAt64", {{{0, fx(kGlobal, 0x3E)}}, {{0, fx(kGlobalSlide, 0x10)}}}, 1,
                               globalVolumeOf, {62, 63, 64, 64, 64, 64}},
                      TickCase{"SlideFromMemory", {{{0, fx(kGlobal, 0x20)}}, {{0, fx(kGlobalSlide, 0)}}}, 1,
                               globalVolumeOf, {32, 34, 36, 38, 40, 42}}),
    testing::ByName{});

using testing::panOf;
INSTANTIATE_TEST_SUITE_P(
    Panning, VolumeEffects,
    ::testing::Values(
        TickCase{"Set", {{{0, note(0, kSetPan, 0x40)}}}, 0, panOf, {64, 64, 64}},
        TickCase{"SetSwitchedOff", {{{0, note(0, kSetPan, 0x40)}}}, 0, panOf, {128, 128, 128}, true, panEffectsOff},
        // The volume column's Cxh sets n x 17.
        TickCase{"VolumeByteB7", {{{0, note(0xC7)}}}, 0, panOf, {119, 119, 119}},
        TickCase{"VolumeByteB0", {{{0, note(0xC0)}}}, 0, panOf, {0, 0, 0}},
        TickCase{"VolumeByteBF", {{{0, note(0xCF)}}}, 0, panOf, {255, 255, 255}},
        // The high nibble wins: P23 only slides right.
        TickCase{"SlideP23OnlyRight", {{{0, note(0, kPanSlide, 0x23)}}}, 0, panOf, {128, 130, 132, 134, 136, 138}},
        TickCase{"SlideLeftStopsAtZero", {{{0, note(0, kSetPan, 0x08)}}, {{0, fx(kPanSlide, 0x05)}}}, 1, panOf,
                 {8, 3, 0, 0, 0, 0}},
        TickCase{"SlideRightStopsAt255", {{{0, note(0, kSetPan, 0xF8)}}, {{0, fx(kPanSlide, 0x40)}}}, 1, panOf,
                 {248, 252, 255, 255, 255, 255}},
        TickCase{"SlideFromMemory", {{{0, note(0, kPanSlide, 0x30)}}, {{0, fx(kPanSlide, 0)}}}, 1, panOf,
                 {143, 146, 149, 152, 155, 158}},
        TickCase{"SlideSwitchedOff", {{{0, note(0, kPanSlide, 0x30)}}}, 0, panOf, {128, 128, 128}, true,
                 panEffectsOff},
        // The volume column's Dxh slides left by n, Exh right by n.
        TickCase{"VolumeByteSlideLeft", {{{0, note(0xD2)}}}, 0, panOf, {128, 126, 124, 122, 120, 118}},
        TickCase{"VolumeByteSlideRight", {{{0, note(0xE2)}}}, 0, panOf, {128, 130, 132, 134, 136, 138}}),
    testing::ByName{});

TEST(EffectMemory, AVolumeBytesCommandLeavesTheMemoryAlone) {
  Machine machine;
  DataArea data;
  ModulePlayer p{machine, data};
  ChannelState& c = p.channels[0];
  c.effectMemory = 0x30;
  c.effectParam = 0;
  EXPECT_EQ(applyEffectMemory(p, {0, 0, true}), 0);
  EXPECT_EQ(c.effectParam, 0);
  EXPECT_EQ(applyEffectMemory(p, {0, 0, false}), 0x30);
  EXPECT_EQ(c.effectParam, 0x30);
  EXPECT_EQ(applyEffectMemory(p, {0, 0x05, false}), 0x05);
  EXPECT_EQ(c.effectMemory, 0x30);
}

}  // namespace
}  // namespace zv::player
