#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/demo.h"
#include "demo/fake_pc.h"
#include "case_names.h"

namespace zv::demo {
namespace {

using testing::FakeKey;
using testing::FakePc;

constexpr std::uint8_t kEscape = 27;

// What the screen shows after one frame of the scene.
struct Shown {
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  std::vector<std::uint8_t> frame;
};

// The scene's surroundings; Base is the test or the parameterised test.
template <class Base>
struct ScrollerFixture : Base {
  ScrollerFixture() {
    pc.setAllGlyphs(0xFF);  // every character a solid block: the strip is ink wherever a glyph was written
    demo.fontTable = FakePc::kFont;
    demo.drawBuffer = demo.heap.GetMem(kScreenBufferSize);
    demo.backgroundBuffer = demo.heap.GetMem(kScreenBufferSize);
    demo.barColors = {{1, 1, 2, 2, 3, 4, 4, 5, 5, 6}, {6, 5, 4, 3, 2, 2, 3, 4, 5, 6}, {6, 5, 5, 4, 4, 3, 2, 2, 1, 1}};
  }
  // Frame k's palette and picture are complete when retrace k + 1 begins.
  void captureFrame(int k) {
    pc.onRetraceStart = [this, k](int retrace) {
      if (retrace != k + 1) return;
      shown.dac = pc.dac;
      const auto frame = pc.m.memory().span(0xA0000, 64000);
      shown.frame.assign(frame.begin(), frame.end());
    };
  }

  FakePc pc;
  Demo demo{pc.m, pc.data};
  Shown shown;
};

using ScrollerTest = ScrollerFixture<::testing::Test>;

TEST_F(ScrollerTest, WithoutKeysRuns612FramesAndEndsBlack) {
  ScrollerScene(demo);
  EXPECT_EQ(pc.retraceStarts, 612);
  EXPECT_EQ(demo.scroller.t, 612);
  for (int y = 0; y < 200; ++y) EXPECT_EQ(pc.dac[y], (std::array<std::uint8_t, 3>{0, 0, 0})) << y;
  EXPECT_EQ(pc.dac[250], (std::array<std::uint8_t, 3>{0, 0, 0}));
  // The draw buffer is left holding the row-number picture.
  for (int y = 0; y < 200; ++y) EXPECT_EQ(pc.m.memory().read8(demo.drawBuffer.linear() + y * 320u + 17u), y);
}

struct KeyCase {
  const char* name;
  std::vector<FakeKey> keys;
  int frames;
};

using ScrollerKeys = ScrollerFixture<::testing::TestWithParam<KeyCase>>;

TEST_P(ScrollerKeys, EscapeIsReadOnlyAtTheEndOfACharacter) {
  for (const auto& k : GetParam().keys) this->pc.keys.push_back(k);
  ScrollerScene(this->demo);
  EXPECT_EQ(this->pc.retraceStarts, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollerKeys,
    ::testing::Values(KeyCase{"escapeAtOnce", {{0, kEscape, 0x01}}, 4},
                      KeyCase{"escapeInTheSecondFrame", {{2, kEscape, 0x01}}, 4},
                      KeyCase{"escapeInTheFifthFrame", {{5, kEscape, 0x01}}, 8},
                      // One key per character: the other keys delay the Escape.
                      KeyCase{"twoLettersFirst", {{0, 'a', 0x1E}, {0, 'b', 0x30}, {0, kEscape, 0x01}}, 12},
                      // An extended key is two reads: 0, then its scan code (01h is not Escape).
                      KeyCase{"extendedKeyFirst", {{0, 0, 0x01}, {0, kEscape, 0x01}}, 12}),
    [](const auto& p) { return std::string(p.param.name); });

// The scene's picture worked out from its formulas, for one frame k.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

int fadeAt(int k) {
  const int character = (k - 1) / 4 + 1;  // 1-based, 4 frames each
  return character <= 105 ? 0 : 2 * (character - 105);
}

std::array<std::array<int, 3>, 200> expectedLines(int t) {
  const int steps[10][3] = {{1, 6, 6}, {1, 5, 5}, {2, 4, 5}, {2, 3, 4}, {3, 2, 4},
                            {4, 2, 3}, {4, 3, 2}, {5, 4, 2}, {5, 5, 1}, {6, 6, 1}};
  std::array<std::array<int, 3>, 200> lines{};
  for (int k = 0; k < 10; ++k) {
    const int p = nearest(90 * std::sin((5 * k + t) / 20.0) + 90);
    for (int line = 0; line < 20; ++line)
      for (int c = 0; c < 3; ++c) lines[p + line][c] = steps[k][c] * (line < 10 ? line : 19 - line);
  }
  return lines;
}

int waveAt(int t, int x) {
  const double a = 3 * t + x;
  return nearest(10 * std::sin(a / 20) + 10 * std::cos(a / 30)) + 100;
}

using ScrollerFrames = ScrollerFixture<::testing::TestWithParam<int>>;

TEST_P(ScrollerFrames, PaletteAndPictureOfAFrame) {
  const int k = GetParam();
  this->captureFrame(k);
  ScrollerScene(this->demo);
  const Shown& seen = this->shown;
  ASSERT_EQ(seen.frame.size(), 64000u);

  const int fade = fadeAt(k);
  const auto lines = expectedLines(k);
  for (int y = 0; y < 200; ++y)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(seen.dac[y][c], std::max(0, lines[y][c] - fade)) << "line " << y;
  const int white = std::max(0, 63 - fade);
  EXPECT_EQ(seen.dac[250], (std::array<std::uint8_t, 3>{std::uint8_t(white), std::uint8_t(white), std::uint8_t(white)}));

  // The strip moves 2 columns a frame from column 323: column x shows text from
  // frame (323 - x) / 2 on, 16 rows from wave[x] down; every other pixel is its row number.
  for (int x = 0; x < 320; ++x) {
    const bool text = 2 * k >= 323 - x;
    const int top = waveAt(k, x);
    for (int y = 0; y < 200; ++y) {
      const int expected = text && y >= top && y < top + 16 ? 250 : y;
      ASSERT_EQ(seen.frame[y * 320 + x], expected) << "x " << x << " y " << y;
    }
  }
}

// Frame 1 has no text on screen yet, frame 2 its first column at 319, frame
// 442 is in the fade.
INSTANTIATE_TEST_SUITE_P(Frames, ScrollerFrames, ::testing::Values(1, 2, 100, 442),
[](const ::testing::TestParamInfo<int>& i) { return "frame" + std::to_string(i.param); });

}  // namespace
}  // namespace zv::demo
