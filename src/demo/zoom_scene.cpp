// The second scene: letters zooming from 8x8 to 160x160 over a ribbon of
// colour runs that swings on five waves and trails down the screen.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "demo/demo.h"
#include "demo/glyph_painter.h"
#include "demo/scene_texts.h"
#include "demo/zoom_ribbon.h"
#include "platform/memory_map.h"

namespace zv::demo {

namespace {

constexpr std::string_view kText = kSceneTexts[5];
constexpr std::uint16_t kLineBytes = 320;
constexpr std::uint16_t kLargestSize = 20;
constexpr std::uint32_t kZoomSeed = 1234;
constexpr std::uint8_t kEscape = 27;

const FarPtr kFrame = FarPtr::fromLinear(memory_map::kVgaFrame);

// The sine palette: entries 1..63 follow three sines of different periods;
// 0 and 64..255 stay black.
void setSinePalette(Demo& demo) {
  for (int i = 0; i <= 255; ++i) demo.screen.SetColor(static_cast<std::uint8_t>(i), 0, 0, 0);
  auto component = [](int i, double period) {
    // Nearest integer, ties to even (the default rounding mode).
    return static_cast<std::uint8_t>(std::nearbyint(31.5 * std::sin(i / period) + 31.5));
  };
  for (int i = 1; i <= 63; ++i)
    demo.screen.SetColor(static_cast<std::uint8_t>(i), component(i, 10), component(i, 12), component(i, 14));
}

}  // namespace

void ZoomScene(Demo& demo) {
  const FarPtr own = demo.heap.GetMem(kScreenBufferSize);
  std::int16_t t = 0;
  setSinePalette(demo);
  const auto length = static_cast<std::uint16_t>(kText.size());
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
    PutScaledGlyph(demo, own, cx, cy, s, textCharacter(kText, ci));
    if (++s > kLargestSize) {
      s = 1;
      ++ci;
    }
    demo.screen.WaitRetrace();
    demo.screen.CopyBuffer(own, kFrame, kScreenBufferSize);
    demo.screen.FillBuffer(demo.backgroundBuffer, kLineBytes, 0);
    if (KeyPressed(demo) && ReadKey(demo) == kEscape) break;
  }

  demo.heap.FreeMem(own, kScreenBufferSize);
}

}  // namespace zv::demo
