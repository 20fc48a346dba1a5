#include "demo/glyph_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "demo/fake_pc.h"
#include "case_names.h"

namespace zv::demo {
namespace {

using testing::FakePc;

// An asymmetric glyph: the pixel (row i, column j) is set when bit 7 - j of row i is.
constexpr std::array<std::uint8_t, 8> kGlyphF = {0xFE, 0x80, 0x80, 0xFC, 0x80, 0x80, 0x80, 0x01};
constexpr std::uint8_t kF = 'F';
constexpr std::uint8_t kSolid = 0xDB;
constexpr std::uint8_t kBackground = 0x33;
constexpr FarPtr kTarget{0x4000, 0};
constexpr std::uint32_t kFrameBytes = 64000;

bool set(const std::array<std::uint8_t, 8>& g, int i, int j) { return (g[i] >> (7 - j)) & 1; }

// The painter's surroundings; Base is the test or the parameterised test.
template <class Base>
struct PainterFixture : Base {
  PainterFixture() {
    pc.setGlyph(' ', {});
    pc.setGlyph(kF, kGlyphF);
    pc.setGlyph(kSolid, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    demo.fontTable = FakePc::kFont;
    demo.drawBuffer = kTarget;
    // The target and a guard of 4 KB on either side.
    for (std::uint32_t i = 0; i < kFrameBytes + 8192; ++i) pc.m.memory().write8(kTarget.linear() - 4096 + i, kBackground);
  }
  std::uint8_t pixel(int x, int y) { return pc.m.memory().read8(kTarget.linear() + static_cast<std::uint32_t>(y * 320 + x)); }
  std::uint32_t inkCount(std::int64_t from, std::int64_t to) {
    std::uint32_t n = 0;
    for (std::int64_t a = from; a < to; ++a) n += pc.m.memory().read8(static_cast<std::uint32_t>(kTarget.linear() + a)) == 15;
    return n;
  }

  FakePc pc;
  Demo demo{pc.m, pc.data};
};

using PainterTest = PainterFixture<::testing::Test>;

TEST_F(PainterTest, StripGlyphWritesInkAndPaperOverTheWholeCell) {
  GlyphStrip strip;
  strip.at(3, 100) = 15;
  PutStripGlyph(demo, strip, 100, ' ');
  PutStripGlyph(demo, strip, 323, kF);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      EXPECT_EQ(strip.at(i, 100 + j), GlyphStrip::kPaper);
      EXPECT_EQ(strip.at(i, 323 + j), set(kGlyphF, i, j) ? GlyphStrip::kInk : GlyphStrip::kPaper);
    }
    EXPECT_EQ(strip.at(i, 99), 0);
    EXPECT_EQ(strip.at(i, 108), 0);
    EXPECT_EQ(strip.at(i, 331), 0);
  }
}

TEST_F(PainterTest, StripGlyphStopsAtTheStripsRightEnd) {
  GlyphStrip strip;
  PutStripGlyph(demo, strip, 337, kSolid);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(strip.at(i, 340), GlyphStrip::kInk);
  // Row 1 begins right after row 0's last column: nothing spilled into it.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(strip.at(1, c), 0);
}

TEST_F(PainterTest, ScaledGlyphAtNaturalSizeHasItsCornerFourUpAndLeft) {
  PutScaledGlyph(demo, kTarget, 100, 50, 1, kF);
  for (int i = -1; i < 9; ++i)
    for (int j = -1; j < 9; ++j) {
      const bool ink = i >= 0 && i < 8 && j >= 0 && j < 8 && set(kGlyphF, i, j);
      EXPECT_EQ(pixel(96 + j, 46 + i), ink ? 15 : kBackground) << i << "," << j;
    }
}

TEST_F(PainterTest, ScaledGlyphAtSizeTwentyCoversA160Square) {
  PutScaledGlyph(demo, kTarget, 120, 100, 20, kSolid);
  EXPECT_EQ(inkCount(0, kFrameBytes), 160u * 160u);
  EXPECT_EQ(pixel(40, 20), 15);
  EXPECT_EQ(pixel(199, 179), 15);
  EXPECT_EQ(pixel(39, 20), kBackground);
  EXPECT_EQ(pixel(200, 179), kBackground);
  EXPECT_EQ(pixel(40, 180), kBackground);
}

TEST_F(PainterTest, ScaledGlyphIsClippedAtTheLastRow) {
  // The lowest blocks of a size-20 glyph centred on row 139 reach row 218.
  PutScaledGlyph(demo, kTarget, 149, 139, 20, kSolid);
  EXPECT_EQ(inkCount(0, kFrameBytes), 160u * (200u - 59u));
  EXPECT_EQ(inkCount(kFrameBytes, kFrameBytes + 4096), 0u);
  EXPECT_EQ(pixel(228, 199), 15);
}

TEST_F(PainterTest, SpaceDrawsNothing) {
  PutScaledGlyph(demo, kTarget, 120, 100, 7, ' ');
  PutJitterGlyph(demo, 100, 100, ' ');
  EXPECT_EQ(inkCount(-4096, kFrameBytes + 4096), 0u);
  EXPECT_EQ(demo.randomSeed, 0u);
}

// The program's generator written out again, for expected positions.
std::uint32_t nextSeed(std::uint32_t s) { return s * 134775813u + 1u; }
int draw(std::uint32_t& s, int n) {
  s = nextSeed(s);
  return static_cast<int>((std::uint64_t{s} * static_cast<std::uint64_t>(n)) >> 32);
}

TEST(RandomGenerator, SeedTwelveThirtyFourGivesTheZoomScenesFirstCentre) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  EXPECT_EQ(Random(demo, 10), 0);  // from seed 0 the first seed is 1
  demo.randomSeed = 1234;
  EXPECT_EQ(Random(demo, 60) + 90, 133);
  EXPECT_EQ(Random(demo, 50) + 90, 132);
}

struct JitterCase {
  std::int16_t x;
  bool drawn;
};

using JitterRange = PainterFixture<::testing::TestWithParam<JitterCase>>;

TEST_P(JitterRange, WholeGlyphsOnlyInsideTheRange) {
  this->demo.randomSeed = 77;
  PutJitterGlyph(this->demo, GetParam().x, 110, kSolid);
  if (!GetParam().drawn) {
    EXPECT_EQ(this->demo.randomSeed, 77u);
    EXPECT_EQ(this->inkCount(-4096, kFrameBytes + 4096), 0u);
    return;
  }
  std::uint32_t s = 77;
  for (int n = 0; n < 64 * 6; ++n) s = nextSeed(s);
  EXPECT_EQ(this->demo.randomSeed, s);
  // The blocks stay in rows y - 2 to y + 23 and columns x to x + 25.
  std::uint32_t inside = 0;
  for (int y = 108; y <= 133; ++y)
    for (int x = GetParam().x; x <= GetParam().x + 25; ++x) inside += this->pixel(x, y) == 15;
  EXPECT_GT(inside, 64u * 3u);
  EXPECT_EQ(this->inkCount(-4096, kFrameBytes + 4096), inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, JitterRange,
                         ::testing::Values(JitterCase{-1, false}, JitterCase{291, false}, JitterCase{290, true},
                                           JitterCase{0, true}),
[](const ::testing::TestParamInfo<JitterCase>& i) {
  return (i.param.x < 0 ? "atMinus" + std::to_string(-i.param.x) : "at" + std::to_string(i.param.x));
});

TEST_F(PainterTest, JitterGlyphPushesEachBlockRowByItsOwnPair) {
  // One set pixel (row 0, column 7): three block rows, each with its own dx then dy.
  pc.setGlyph('.', {0x01, 0, 0, 0, 0, 0, 0, 0});
  demo.randomSeed = 4321;
  PutJitterGlyph(demo, 290, 110, '.');
  std::set<std::pair<int, int>> expected;
  std::uint32_t s = 4321;
  for (int k = 0; k < 3; ++k) {
    const int dx = draw(s, 3);
    const int dy = draw(s, 3);
    for (int c = 0; c < 3; ++c) expected.insert({290 + 21 + dx + c, 110 + k - dy});
  }
  std::set<std::pair<int, int>> drawn;
  for (int y = 100; y < 120; ++y)
    for (int x = 300; x < 320; ++x)
      if (pixel(x, y) == 15) drawn.insert({x, y});
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(demo.randomSeed, s);
}

// Far enough around the frame to catch a block drawn wholly off it.
constexpr std::int64_t kWideGuard = 65536;

struct EdgeCase {
  const char* name;
  std::int16_t cx, cy;
};

using ScaledEdges = PainterFixture<::testing::TestWithParam<EdgeCase>>;

// A size-20 solid glyph hanging over an edge keeps only its part inside the
// frame: nothing lands outside it, and nothing wraps into the row before or
// after.
TEST_P(ScaledEdges, OnlyThePartInsideTheFrameIsDrawn) {
  const int cx = GetParam().cx, cy = GetParam().cy;
  PutScaledGlyph(this->demo, kTarget, GetParam().cx, GetParam().cy, 20, kSolid);
  // Ink is counted far around the frame, so any pixel drawn off it adds to the count.
  const int width = std::min(cx + 80, 320) - std::max(cx - 80, 0);
  const int height = std::min(cy + 80, 200) - std::max(cy - 80, 0);
  EXPECT_EQ(this->inkCount(-kWideGuard, kFrameBytes + kWideGuard), static_cast<std::uint32_t>(width * height));
}

INSTANTIATE_TEST_SUITE_P(Edges, ScaledEdges,
                         ::testing::Values(EdgeCase{"left", 30, 100}, EdgeCase{"top", 160, 20},
                                           EdgeCase{"right", 300, 100}, EdgeCase{"bottom", 160, 190},
                                           EdgeCase{"topLeftCorner", -70, -70}),
                         [](const auto& p) { return std::string(p.param.name); });

struct JitterRowsCase {
  const char* name;
  std::int16_t y;
};

using JitterRows = PainterFixture<::testing::TestWithParam<JitterRowsCase>>;

// Rows above or below the frame are dropped, while every set pixel still
// draws its six random numbers.
TEST_P(JitterRows, RowsOutsideTheFrameAreDropped) {
  const int y = GetParam().y;
  this->demo.randomSeed = 99;
  PutJitterGlyph(this->demo, 100, GetParam().y, kSolid);
  std::uint32_t s = 99;
  for (int n = 0; n < 64 * 6; ++n) s = nextSeed(s);
  EXPECT_EQ(this->demo.randomSeed, s);
  std::uint32_t inside = 0;
  for (int row = std::max(y - 2, 0); row <= std::min(y + 23, 199); ++row)
    for (int x = 100; x <= 125; ++x) inside += this->pixel(x, row) == 15;
  EXPECT_EQ(this->inkCount(-kWideGuard, kFrameBytes + kWideGuard), inside);
}

INSTANTIATE_TEST_SUITE_P(Edges, JitterRows,
                         ::testing::Values(JitterRowsCase{"aboveTheTop", -40}, JitterRowsCase{"acrossTheTop", -10},
                                           JitterRowsCase{"acrossTheBottom", 190}, JitterRowsCase{"belowTheBottom", 230}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zv::demo
