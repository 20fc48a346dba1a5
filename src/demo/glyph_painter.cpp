/*
 * Draws font characters by fetching each of a glyph's eight rows as a byte and testing its bits
 * from the left. The strip version writes ink and paper alike, while the two enlarging versions
 * write set pixels alone and leave the rest of the buffer as it was. Both enlarging versions go
 * through one bounds-checked pixel writer.
 */
#include "demo/glyph_painter.h"

namespace zv::demo {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::uint8_t kInk = 15;

bool pixelSet(std::uint8_t row, int column) { return (row >> (7 - column)) & 1u; }

// Writes one byte of a 320x200 buffer; anything outside it is dropped.
void plot(Memory& mem, FarPtr buffer, int x, int y) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  mem.write8(buffer.linear() + static_cast<std::uint32_t>(y * kWidth + x), kInk);
}

}  // namespace

std::uint8_t glyphRow(const Demo& demo, std::uint8_t code, int row) {
  // Code 65, row 2 lies 8 x 65 + 2 = 522 bytes into the table; the sum is cut to 16 bits, so it
  // stays within the font's segment.
  const auto offset = static_cast<std::uint16_t>(demo.fontTable.offset + 8 * code + row);
  return demo.machine.memory().read8(FarPtr{demo.fontTable.segment, offset}.linear());
}

void PutStripGlyph(Demo& demo, GlyphStrip& strip, std::uint16_t column, std::uint8_t code) {
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t bits = glyphRow(demo, code, i);
    for (int j = 0; j < 8; ++j) {
      // Columns past the strip's right end (a column above 333) are dropped.
      const int c = column + j;
      if (c >= GlyphStrip::kWidth) break;
      strip.at(i, c) = pixelSet(bits, j) ? GlyphStrip::kInk : GlyphStrip::kPaper;
    }
  }
}

void PutScaledGlyph(Demo& demo, FarPtr target, std::int16_t cx, std::int16_t cy, std::uint16_t s,
                    std::uint8_t code) {
  Memory& mem = demo.machine.memory();
  const int size = s;
  // The glyph is 8 x s pixels wide, so half of it lies left of cx: cx 160 at size 20 covers
  // columns 80 to 239.
  const int left = cx - 4 * size;
  const int top = cy - 4 * size;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t bits = glyphRow(demo, code, i);
    for (int j = 0; j < 8; ++j) {
      if (!pixelSet(bits, j)) continue;
      for (int y = top + i * size; y < top + i * size + size; ++y)
        for (int x = left + j * size; x < left + j * size + size; ++x) plot(mem, target, x, y);
    }
  }
}

void PutJitterGlyph(Demo& demo, std::int16_t x, std::int16_t y, std::uint8_t code) {
  // At x = 290 the rightmost column reached is 290 + 21 + 2 + 2 = 315, so no glyph that passes is
  // clipped at the sides.
  if (x < 0 || x > 290) return;
  Memory& mem = demo.machine.memory();
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t bits = glyphRow(demo, code, i);
    for (int j = 0; j < 8; ++j) {
      if (!pixelSet(bits, j)) continue;
      for (int k = 0; k < 3; ++k) {
        // Each of a pixel's three lines gets its own shift, 0 to 2 right and 0 to 2 up. The
        // separate statements fix the order of the two draws, which the generator's sequence
        // depends on.
        const int dx = Random(demo, 3);
        const int dy = Random(demo, 3);
        const int row = y + 3 * i + k - dy;
        const int col = x + 3 * j + dx;
        for (int c = col; c < col + 3; ++c) plot(mem, demo.drawBuffer, c, row);
      }
    }
  }
}

}  // namespace zv::demo
