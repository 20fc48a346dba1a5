// Scene 1: ten raster bars made of palette changes behind a rippling,
// two-lines-tall scroller of the title and credits, fading out at the end.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "demo/demo.h"
#include "demo/glyph_painter.h"
#include "demo/scene_texts.h"

namespace zv::demo {

namespace {

constexpr int kWidth = 320;
constexpr int kLines = 200;
constexpr int kBars = 10;
constexpr int kLastSlot = 5;  // slots 0 to 4 hold the scroller's texts
constexpr std::uint16_t kEntryColumn = 323;
constexpr int kFramesPerCharacter = 4;
constexpr std::uint8_t kTextColor = 250;
constexpr std::uint8_t kEscape = 27;

struct LineTables {
  std::array<std::uint8_t, kLines> red{}, green{}, blue{};
};

// The scene's per-frame work tables.
struct Frame {
  LineTables lines;
  std::array<std::int16_t, kWidth> wave{};
};

double nearest(double v) { return std::nearbyint(v); }

// The program's sums inside the sines are 16-bit integers.
double angle(int sum) { return static_cast<std::int16_t>(sum); }

void buildWave(Frame& f, std::uint16_t t) {
  for (int x = 0; x < kWidth; ++x) {
    const double a = angle(3 * t + x);
    f.wave[x] = static_cast<std::int16_t>(nearest(10.0 * std::sin(a / 20.0) + 10.0 * std::cos(a / 30.0)) + 100);
  }
}

void scrollStrip(GlyphStrip& strip) {
  // Columns 339 and 340 keep their bytes.
  for (int r = 0; r < GlyphStrip::kRows; ++r) std::memmove(&strip.at(r, 0), &strip.at(r, 2), GlyphStrip::kWidth - 2);
}

void drawBarRamp(std::array<std::uint8_t, kLines>& line, int p, std::uint8_t step) {
  for (int j = 0; j < 10; ++j) {
    line[p + j] = static_cast<std::uint8_t>(step * j);
    line[p + 10 + j] = static_cast<std::uint8_t>(step * (9 - j));
  }
}

void buildBars(Frame& f, const BarColorTable& colors, std::uint16_t t) {
  for (int k = 0; k < kBars; ++k) {
    // 90 sin + 90 stays in 0..180, so a 20-line bar ends by line 199.
    const int p = static_cast<int>(nearest(90.0 * std::sin(angle(5 * k + t) / 20.0) + 90.0));
    drawBarRamp(f.lines.red, p, colors.red[k]);
    drawBarRamp(f.lines.green, p, colors.green[k]);
    drawBarRamp(f.lines.blue, p, colors.blue[k]);
  }
}

std::uint8_t darken(std::uint8_t value, std::uint16_t fade) {
  return value < fade ? 0 : static_cast<std::uint8_t>(value - fade);
}

void setPalette(Demo& demo, const Frame& f, std::uint16_t fade) {
  for (int y = 0; y < kLines; ++y) {
    demo.screen.SetColor(static_cast<std::uint8_t>(y), darken(f.lines.red[y], fade), darken(f.lines.green[y], fade),
                         darken(f.lines.blue[y], fade));
  }
  const std::uint8_t w = fade <= 63 ? static_cast<std::uint8_t>(63 - fade) : 0;
  demo.screen.SetColor(kTextColor, w, w, w);
}

// Each strip row fills two screen rows; a column's text sits wave[x] rows down.
void plotText(Demo& demo, const Frame& f) {
  Memory& mem = demo.machine.memory();
  const std::uint32_t draw = demo.drawBuffer.linear();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (demo.glyphStrip.at(y / 2, x) != GlyphStrip::kInk) continue;
      // wave lies in 80..120, so the text stays in rows 80..135.
      mem.write8(draw + static_cast<std::uint32_t>((y + f.wave[x]) * kWidth + x), kTextColor);
    }
  }
}

void runFrame(Demo& demo, Frame& f, std::uint16_t fade) {
  f.lines = LineTables{};
  ScrollerState& s = demo.scroller;
  ++s.t;
  buildWave(f, s.t);
  scrollStrip(demo.glyphStrip);
  buildBars(f, demo.barColors, s.t);
  demo.screen.WaitRetrace();
  setPalette(demo, f, fade);
  plotText(demo, f);
  demo.screen.CopyBuffer(demo.drawBuffer, FarPtr{0xA000, 0}, kScreenBufferSize);
  demo.screen.CopyBuffer(demo.backgroundBuffer, demo.drawBuffer, kScreenBufferSize);
}

// Every pixel of row y is palette entry y, so the bars are drawn by the DAC.
void paintRowNumbers(Demo& demo) {
  for (int y = 0; y < kLines; ++y) {
    const FarPtr row{demo.backgroundBuffer.segment,
                     static_cast<std::uint16_t>(demo.backgroundBuffer.offset + y * kWidth)};
    demo.screen.FillBuffer(row, kWidth, static_cast<std::uint8_t>(y));
  }
  demo.screen.CopyBuffer(demo.backgroundBuffer, demo.drawBuffer, kScreenBufferSize);
}

}  // namespace

void ScrollerScene(Demo& demo) {
  paintRowNumbers(demo);
  ScrollerState& s = demo.scroller;
  s.slot = 0;
  s.index = 1;
  std::uint16_t fade = 0;
  demo.screen.SetColor(kTextColor, 63, 63, 63);
  Frame frame;
  while (s.slot != kLastSlot) {
    PutStripGlyph(demo, demo.glyphStrip, kEntryColumn, textCharacter(kSceneTexts[s.slot], s.index));
    for (int i = 0; i < kFramesPerCharacter; ++i) runFrame(demo, frame, fade);
    ++s.index;
    if (s.index == kSceneTexts[s.slot].size() + 1) {
      ++s.slot;
      s.index = 1;
    }
    if (s.slot > 1) fade = static_cast<std::uint16_t>(fade + 2);
    // One key per character; only Escape counts.
    if (KeyPressed(demo) && ReadKey(demo) == kEscape) s.slot = kLastSlot;
  }
}

}  // namespace zv::demo
