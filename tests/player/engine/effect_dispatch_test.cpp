/*
 * Checks how a volume column byte turns into an effect code and parameter, separately for the row
 * tick and for the later ticks, and that the two effect tables hold no null handler. Each case
 * gives one byte and the command expected from each of the two functions, or none.
 */
#include "player/engine/effect_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "case_name.h"
#include "player/loader/song_data.h"

namespace zv::player {
namespace {

struct VolumeByteCase {
  const char* name;
  std::uint8_t volume;
  // A negative code means that no command is expected; the parameter beside it is then not
  // compared.
  int rowCode, rowParam;      // -1: nothing on the row tick
  int laterCode, laterParam;  // -1: nothing on the later ticks
};
class VolumeByteCommand : public ::testing::TestWithParam<VolumeByteCase> {};
TEST_P(VolumeByteCommand, RoutesThroughTheEffectTables) {
  const VolumeByteCase c = GetParam();
  const auto row = rowTickVolumeCommand(c.volume);
  const auto later = laterTickVolumeCommand(c.volume);
  // Stops the test on a mismatch, so the code and parameter are compared only where a command is
  // both expected and present.
  ASSERT_EQ(row.has_value(), c.rowCode >= 0);
  ASSERT_EQ(later.has_value(), c.laterCode >= 0);
  if (row) {
    EXPECT_EQ(row->code, c.rowCode);
    EXPECT_EQ(row->param, c.rowParam);
  }
  if (later) {
    EXPECT_EQ(later->code, c.laterCode);
    EXPECT_EQ(later->param, c.laterParam);
  }
}
// The high digit picks the command and the low digit its amount, placed where the effect wants it:
// 62h gives 20h (upper digit, up) but 53h gives 03h (lower digit, down). Panning spreads the digit
// over a byte by multiplying by 17, so B7h gives 119 and BFh gives 255. Fine slides, vibrato speed
// and set panning act on the row tick only, panning slides on the later ticks only.
INSTANTIATE_TEST_SUITE_P(
    Commands, VolumeByteCommand,
    ::testing::Values(VolumeByteCase{"SetVolumeIsNoCommand", 0x40, -1, 0, -1, 0},
                      VolumeByteCase{"NoVolume", 0xFF, -1, 0, -1, 0},
                      VolumeByteCase{"BelowTheCommands", 0x4F, -1, 0, -1, 0},
                      VolumeByteCase{"SlideDown", 0x53, fx::kVolumeSlide, 0x03, fx::kVolumeSlide, 0x03},
                      VolumeByteCase{"SlideUp", 0x62, fx::kVolumeSlide, 0x20, fx::kVolumeSlide, 0x20},
                      VolumeByteCase{"FineDown", 0x74, fx::kFineVolumeDown, 4, -1, 0},
                      VolumeByteCase{"FineUp", 0x85, fx::kFineVolumeUp, 5, -1, 0},
                      VolumeByteCase{"VibratoSpeed", 0x96, fx::kVibrato, 0x60, -1, 0},
                      VolumeByteCase{"VibratoDepth", 0xA7, fx::kVibrato, 7, fx::kVibrato, 7},
                      VolumeByteCase{"SetPanning", 0xB7, fx::kSetPanning, 119, -1, 0},
                      VolumeByteCase{"SetPanningFull", 0xBF, fx::kSetPanning, 255, -1, 0},
                      VolumeByteCase{"PanSlideLeft", 0xC2, -1, 0, fx::kPanningSlide, 2},
                      VolumeByteCase{"PanSlideRight", 0xD2, -1, 0, fx::kPanningSlide, 0x20},
                      VolumeByteCase{"TonePortamento", 0xE3, fx::kTonePorta, 0x30, fx::kTonePorta, 0x30},
                      VolumeByteCase{"AboveTheCommands", 0xF3, -1, 0, -1, 0}),
    testing::ByName{});

TEST(EffectTables, HaveAHandlerForEverySevenBitCode) {
  // Calling a null entry would crash, so a code without an effect needs a handler too.
  EXPECT_TRUE(std::all_of(rowTickEffects.begin(), rowTickEffects.end(), [](EffectHandler h) { return h != nullptr; }));
  EXPECT_TRUE(
      std::all_of(laterTickEffects.begin(), laterTickEffects.end(), [](EffectHandler h) { return h != nullptr; }));
}

}  // namespace
}  // namespace zv::player
