#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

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

// Rows of the emulated BIOS font's Z, O and R, top first, the leftmost pixel in bit 7.
constexpr std::array<std::uint8_t, 8> kGlyphZ = {0xFE, 0xC6, 0x8C, 0x18, 0x32, 0x66, 0xFE, 0x00};
constexpr std::array<std::uint8_t, 8> kGlyphO = {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00};
constexpr std::array<std::uint8_t, 8> kGlyphR = {0xFC, 0x66, 0x66, 0x7C, 0x6C, 0x66, 0xE6, 0x00};

TEST(ZoomScene, TheFontHoldsTheGlyphsTheFramesAreWorkedOutWith) {
  SceneRig rig;
  for (const auto& [code, rows] : {std::pair{'Z', kGlyphZ}, std::pair{'O', kGlyphO}, std::pair{'R', kGlyphR}}) {
    const FarPtr at{rig.demo.fontTable.segment, static_cast<std::uint16_t>(rig.demo.fontTable.offset + 8 * code)};
    const auto got = rig.bytes(at, 8);
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), got.begin())) << code;
  }
}

// Each frame shown is the ribbon (as the background holds it, line 0 aside:
// it is cleared right after the frame is shown) with the character's set
// pixels drawn over it as blocks of index 15, size x size pixels, the glyph's
// square of 8 x size centred on the character's point.
TEST(ZoomScene, DrawsTheCharactersWhereTheSeedPutsThem) {
  struct Letter {
    int frame;
    const std::array<std::uint8_t, 8>* glyph;  // none: a space
    int cx, cy, size;
  };
  const Letter letters[] = {
      {1, &kGlyphZ, 133, 132, 1},  {2, &kGlyphZ, 133, 132, 2},  {20, &kGlyphZ, 133, 132, 20},
      {21, &kGlyphO, 108, 90, 1},  {41, &kGlyphR, 108, 95, 1},  {60, &kGlyphR, 108, 95, 20},
      {761, nullptr, 0, 0, 0},  // the two trailing spaces draw nothing
  };
  SceneRig rig;
  int checked = 0;
  rig.watch([&](int frame) {
    for (const Letter& l : letters) {
      if (l.frame != frame) continue;
      auto want = rig.bytes(rig.demo.backgroundBuffer, kScreenBufferSize);
      const int left = l.cx - 4 * l.size;
      const int top = l.cy - 4 * l.size;
      for (int i = 0; l.glyph && i < 8; ++i)
        for (int j = 0; j < 8; ++j)
          if (((*l.glyph)[static_cast<std::size_t>(i)] >> (7 - j)) & 1)
            for (int y = top + i * l.size; y < std::min(top + (i + 1) * l.size, 200); ++y)
              for (int x = left + j * l.size; x < left + (j + 1) * l.size; ++x)
                want[static_cast<std::size_t>(y * kWidth + x)] = 15;
      auto shown = rig.screen();
      EXPECT_TRUE(std::equal(shown.begin() + kWidth, shown.end(), want.begin() + kWidth)) << "frame " << frame;
      ++checked;
    }
  });
  ZoomScene(rig.demo);
  EXPECT_EQ(checked, static_cast<int>(std::size(letters)));
}

// Corners worked out by hand: Z at size 20 about (133, 132) spans columns 53
// to 212 and rows 52 to 211; its top row 0xFE covers columns 53 to 192 of
// rows 52 to 71, its last set row (the seventh) rows 172 to 191.
TEST(ZoomScene, TheLargestZCoversItsBlocks) {
  SceneRig rig;
  bool seen = false;
  rig.watch([&](int frame) {
    if (frame != 20) return;
    const auto shown = rig.screen();
    const auto at = [&](int x, int y) { return shown[static_cast<std::size_t>(y * kWidth + x)]; };
    for (auto [x, y] : {std::pair{53, 52}, std::pair{192, 52}, std::pair{53, 71}, std::pair{192, 191},
                        std::pair{53, 172}, std::pair{172, 90}})
      EXPECT_EQ(at(x, y), 15) << x << "," << y;
    const auto background = rig.bytes(rig.demo.backgroundBuffer, kScreenBufferSize);
    for (auto [x, y] : {std::pair{193, 52}, std::pair{52, 52}, std::pair{53, 51}, std::pair{53, 192},
                        std::pair{93, 90}})
      EXPECT_EQ(at(x, y), background[static_cast<std::size_t>(y * kWidth + x)]) << x << "," << y;
    seen = true;
  });
  ZoomScene(rig.demo);
  EXPECT_TRUE(seen);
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
