#include "demo/zoom_ribbon.h"

#include <algorithm>
#include <cmath>

namespace zv::demo {

namespace {
constexpr int kWidth = 320;
constexpr std::int16_t kRibbonLines = 199;  // line 199 only receives the copy of line 198

// The integer sums inside the waves are 16-bit.
double sum16(int a, int b) { return static_cast<std::int16_t>(a + b); }
}  // namespace

std::int16_t ribbonOffset(std::int16_t y, std::int16_t t) {
  double v = 35 * std::sin(sum16(y, t) / 30) + 35 * std::cos(sum16(y, t) / 70) +
             35 * std::cos(sum16(2 * y, t) / 42) + 35 * std::cos(sum16(2 * t, y) / 12) +
             std::cos(sum16(2 * y, t) / 82) + 140;
  return static_cast<std::int16_t>(std::nearbyint(v));
}

// The waves keep v within 0..281 for every line and frame; the bound holds a
// run inside its line even so, should they ever reach further.
int ribbonRunStart(std::int16_t v) { return std::clamp<int>(v, 0, kWidth - kRibbonRunLength); }

void buildRibbon(Demo& demo, std::int16_t t) {
  Memory& memory = demo.machine.memory();
  const std::uint32_t canvas = demo.backgroundBuffer.linear();
  for (std::int16_t y = 0; y < kRibbonLines; ++y) {
    std::uint32_t line = canvas + static_cast<std::uint32_t>(y * kWidth);
    auto run = memory.span(line + static_cast<std::uint32_t>(ribbonRunStart(ribbonOffset(y, t))), kRibbonRunLength);
    for (int x = 0; x < kRibbonRunLength; ++x) run[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x + 1);
    demo.screen.CopyBuffer(FarPtr::fromLinear(line), FarPtr::fromLinear(line + kWidth), kWidth);
  }
}

}  // namespace zv::demo
