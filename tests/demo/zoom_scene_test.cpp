#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "demo/glyph_painter.h"
#include "demo/scene_rig.h"
#include "demo/zoom_ribbon.h"
#include "platform/types.h"

namespace zv::demo {
namespace {

using testing::kEscape;
using testing::kEscapeScan;
using testing::SceneRig;

constexpr int kSceneFrames = 780;
constexpr int kWidth = 320;

TEST(ZoomScene, SetsTheSinePaletteAndLeavesEverythingElseBlack) {
  SceneRig rig;
  ZoomScene(rig.demo);
  struct Case {
    int index;
    std::array<std::uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {1, {35, 34, 34}}, {15, {63, 61, 59}}, {32, {30, 46, 55}},  // the ribbon's and the letters' colours
      {0, {0, 0, 0}},    {64, {0, 0, 0}},    {255, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.dac(c.index), c.rgb) << "entry " << c.index;
}

TEST(ZoomScene, ShowsEachCharacterForTwentyFramesWithoutKeys) {
  SceneRig rig;
  ZoomScene(rig.demo);
  EXPECT_EQ(rig.frames(), kSceneFrames);
}

// Each frame shown is the ribbon (as the background holds it, line 0 aside:
// it is cleared right after the frame is shown) with the character drawn on
// it at its centre and size.
TEST(ZoomScene, DrawsTheCharactersWhereTheSeedPutsThem) {
  struct Letter {
    int frame;
    std::optional<std::uint8_t> code;
    std::int16_t cx, cy;
    std::uint16_t size;
  };
  const Letter letters[] = {
      {1, 'Z', 133, 132, 1},  {2, 'Z', 133, 132, 2},  {20, 'Z', 133, 132, 20},
      {21, 'O', 108, 90, 1},  {41, 'R', 108, 95, 1},  {60, 'R', 108, 95, 20},
      {761, std::nullopt, 0, 0, 0},  // the two trailing spaces draw nothing
  };
  SceneRig rig;
  const FarPtr expected = rig.demo.heap.GetMem(kScreenBufferSize);
  int checked = 0;
  rig.watch([&](int frame) {
    for (const Letter& l : letters) {
      if (l.frame != frame) continue;
      rig.demo.screen.CopyBuffer(rig.demo.backgroundBuffer, expected, kScreenBufferSize);
      if (l.code) PutScaledGlyph(rig.demo, expected, l.cx, l.cy, l.size, *l.code);
      auto want = rig.bytes(expected, kScreenBufferSize);
      auto shown = rig.screen();
      EXPECT_TRUE(std::equal(shown.begin() + kWidth, shown.end(), want.begin() + kWidth)) << "frame " << frame;
      ++checked;
    }
  });
  ZoomScene(rig.demo);
  EXPECT_EQ(checked, static_cast<int>(std::size(letters)));
}

TEST(ZoomScene, EscapeEndsTheSceneAfterTheFrameItIsReadInAndReleasesTheBuffer) {
  struct Press {
    int frame;
    std::uint8_t ascii, scan;
  };
  struct Case {
    std::vector<Press> presses;
    int framesShown;
  };
  const Case cases[] = {
      {{{1, kEscape, kEscapeScan}}, 1},
      {{{417, kEscape, kEscapeScan}}, 417},
      {{{10, 'a', 0x1E}}, kSceneFrames},                         // other keys are discarded
      {{{10, 'a', 0x1E}, {10, kEscape, kEscapeScan}}, 11},  // one key a frame
  };
  for (const Case& c : cases) {
    SceneRig rig;
    rig.watch([&](int frame) {
      for (const Press& p : c.presses)
        if (p.frame == frame) rig.press(p.ascii, p.scan);
    });
    ZoomScene(rig.demo);
    EXPECT_EQ(rig.frames(), c.framesShown);
    EXPECT_EQ(rig.demo.heap.bytesInUse(), 2u * kScreenBufferSize) << "only the flow's two buffers";
  }
}

TEST(ZoomScene, FailedAllocationIsRunTimeError203) {
  SceneRig rig;
  rig.demo.heap.GetMem(kScreenBufferSize);
  rig.demo.heap.GetMem(kScreenBufferSize);
  try {
    ZoomScene(rig.demo);
    FAIL() << "the scene ran without its buffer";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 203);
  }
  EXPECT_EQ(rig.frames(), 0);
}

TEST(ZoomRibbon, OffsetIsTheWaveSumToTheNearestInteger) {
  struct Case {
    std::int16_t y, t, v;
  };
  const Case cases[] = {
      {0, 1, 247}, {0, 2, 246}, {100, 1, 117}, {198, 1, 64}, {50, 390, 263}, {198, 780, 130}, {7, 123, 41},
  };
  for (const Case& c : cases) EXPECT_EQ(ribbonOffset(c.y, c.t), c.v) << "y " << c.y << " t " << c.t;
}

TEST(ZoomRibbon, RunStaysInsideItsLine) {
  struct Case {
    std::int16_t v;
    int start;
  };
  const Case cases[] = {{-1, 0}, {-300, 0}, {0, 0}, {281, 281}, {288, 288}, {289, 288}, {1000, 288}};
  for (const Case& c : cases) EXPECT_EQ(ribbonRunStart(c.v), c.start) << "v " << c.v;
}

// Line y is line y - 1 with line y's own run of the colours 1..32 drawn over
// it; line 199 is a copy of line 198.
TEST(ZoomRibbon, EveryLineCarriesTheRunsOfTheLinesAboveIt) {
  SceneRig rig;
  rig.demo.screen.FillBuffer(rig.demo.backgroundBuffer, kScreenBufferSize, 0);
  const std::int16_t t = 300;
  buildRibbon(rig.demo, t);
  auto canvas = rig.bytes(rig.demo.backgroundBuffer, kScreenBufferSize);
  std::vector<std::uint8_t> line(kWidth, 0);
  for (int y = 0; y < 200; ++y) {
    if (y < 199) {
      int v = ribbonOffset(static_cast<std::int16_t>(y), t);
      for (int x = 0; x < kRibbonRunLength; ++x) line[static_cast<std::size_t>(v + x)] = static_cast<std::uint8_t>(x + 1);
    }
    ASSERT_TRUE(std::equal(line.begin(), line.end(), canvas.begin() + y * kWidth)) << "line " << y;
  }
}

}  // namespace
}  // namespace zv::demo
