#pragma once
// The three ways the demo draws characters of the BIOS 8x8 set: into the
// scroller's strip, enlarged onto a screen buffer, and enlarged with jitter
// into the draw buffer.
#include <array>
#include <cstdint>

#include "demo/demo.h"

namespace zv::demo {

// 8 rows of 341 bytes: 15 ink, 7 background of a written glyph, 0 never written.
struct GlyphStrip {
  static constexpr int kRows = 8;
  static constexpr int kWidth = 341;
  std::array<std::uint8_t, kRows * kWidth> bytes{};
};

void PutStripGlyph(Demo& demo, GlyphStrip& strip, std::uint16_t column, std::uint8_t code);
// Enlarged s times (1..20) and centred on (cx, cy); rows that would fall
// below the buffer's last row are clipped.
void PutScaledGlyph(Demo& demo, FarPtr target, std::int16_t cx, std::int16_t cy, std::uint16_t s,
                    std::uint8_t code);
// Enlarged three times with jitter into the draw buffer; skipped whole when
// x is outside 0..290.
void PutJitterGlyph(Demo& demo, std::int16_t x, std::int16_t y, std::uint8_t code);

}  // namespace zv::demo
