// The second scene: letters zooming from 8x8 to 160x160 over a ribbon of
// colour runs that swings on five waves and trails down the screen.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "demo/demo.h"
#include "demo/glyph_painter.h"
#include "platform/memory_map.h"

namespace zv::demo {

namespace {

// Length-prefixed; characters are numbered from 1.
constexpr std::uint8_t kZoomText[] = "\x27ZORVELPANTIKS ZIJN GEEN TOSTI-IJZERS!  ";
static_assert(sizeof kZoomText == 1 + 39 + 1);

constexpr int kWidth = 320;
constexpr int kRibbonLines = 199;  // line 199 only receives the copy of line 198
constexpr int kRunLength = 32;     // colours 1..32, left to right
constexpr std::uint16_t kLargestSize = 20;
constexpr std::uint32_t kZoomSeed = 1234;
constexpr std::uint8_t kEscape = 27;

const FarPtr kFrame = FarPtr::fromLinear(memory_map::kVgaFrame);

// Nearest integer, ties to even (the default rounding mode).
double nearest(double x) { return std::nearbyint(x); }

// The sine palette: entries 1..63 follow three sines of different periods;
// 0 and 64..255 stay black.
void setSinePalette(Demo& demo) {
  for (int i = 0; i <= 255; ++i) demo.screen.SetColor(static_cast<std::uint8_t>(i), 0, 0, 0);
  auto component = [](int i, double period) {
    return static_cast<std::uint8_t>(nearest(31.5 * std::sin(i / period) + 31.5));
  };
  for (int i = 1; i <= 63; ++i)
    demo.screen.SetColor(static_cast<std::uint8_t>(i), component(i, 10), component(i, 12), component(i, 14));
}

// The ribbon's left edge on line y of frame t. The integer sums are 16-bit,
// as the original arithmetic forms them.
std::int16_t ribbonOffset(std::int16_t y, std::int16_t t) {
  auto sum = [](int a, int b) { return static_cast<double>(static_cast<std::int16_t>(a + b)); };
  double v = 35 * std::sin(sum(y, t) / 30) + 35 * std::cos(sum(y, t) / 70) + 35 * std::cos(sum(2 * y, t) / 42) +
             35 * std::cos(sum(2 * t, y) / 12) + std::cos(sum(2 * y, t) / 82) + 140;
  return static_cast<std::int16_t>(nearest(v));
}

// Every line first receives its own run, then is copied whole onto the next
// line, so line y carries the runs of lines 0 to y.
void buildRibbon(Demo& demo, std::int16_t t) {
  Memory& memory = demo.machine.memory();
  const std::uint32_t canvas = demo.backgroundBuffer.linear();
  for (std::int16_t y = 0; y < kRibbonLines; ++y) {
    // The five waves keep v within 0..280 over the whole scene; the bound
    // keeps a run inside its line even at their theoretical extremes.
    int v = std::clamp<int>(ribbonOffset(y, t), 0, kWidth - kRunLength);
    std::uint32_t line = canvas + static_cast<std::uint32_t>(y * kWidth);
    for (int x = 0; x < kRunLength; ++x)
      memory.write8(line + static_cast<std::uint32_t>(v + x), static_cast<std::uint8_t>(x + 1));
    demo.screen.CopyBuffer(FarPtr::fromLinear(line), FarPtr::fromLinear(line + kWidth), kWidth);
  }
}

}  // namespace

void ZoomScene(Demo& demo) {
  const FarPtr own = demo.heap.GetMem(kScreenBufferSize);
  std::int16_t t = 0;
  setSinePalette(demo);
  const std::uint16_t length = kZoomText[0];
  std::uint16_t ci = 1;
  std::uint16_t s = 1;
  std::int16_t cx = 0, cy = 0;
  demo.randomSeed = kZoomSeed;

  while (ci <= length) {
    if (s == 1) {
      cx = static_cast<std::int16_t>(Random(demo, 60) + 90);
      cy = static_cast<std::int16_t>(Random(demo, 50) + 90);
    }
    ++t;
    buildRibbon(demo, t);
    demo.screen.CopyBuffer(demo.backgroundBuffer, own, kScreenBufferSize);
    PutScaledGlyph(demo, own, cx, cy, s, kZoomText[ci]);
    if (++s > kLargestSize) {
      s = 1;
      ++ci;
    }
    demo.screen.WaitRetrace();
    demo.screen.CopyBuffer(own, kFrame, kScreenBufferSize);
    demo.screen.FillBuffer(demo.backgroundBuffer, kWidth, 0);
    if (KeyPressed(demo) && ReadKey(demo) == kEscape) break;
  }

  demo.heap.FreeMem(own, kScreenBufferSize);
}

}  // namespace zv::demo
