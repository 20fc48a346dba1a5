#pragma once
// The three ways the demo draws characters of the BIOS 8x8 set: into the
// scroller's strip, enlarged onto a screen buffer, and enlarged with jitter
// into the draw buffer.
#include <cstdint>

#include "demo/demo.h"
#include "demo/glyph_strip.h"

namespace zv::demo {

// Glyph rows of the 8x8 set: row i of code is the byte at FontTable + 8 x code + i,
// its most significant bit the leftmost pixel.
std::uint8_t glyphRow(const Demo& demo, std::uint8_t code, int row);

void PutStripGlyph(Demo& demo, GlyphStrip& strip, std::uint16_t column, std::uint8_t code);
// Enlarged s times (1..20) and centred on (cx, cy); pixels that would fall
// outside the 320x200 buffer (the lowest blocks at sizes 16 to 20) are clipped.
void PutScaledGlyph(Demo& demo, FarPtr target, std::int16_t cx, std::int16_t cy, std::uint16_t s,
                    std::uint8_t code);
// Enlarged three times with jitter into the draw buffer; skipped whole when
// x is outside 0..290. Rows outside the buffer are clipped (the random
// numbers are drawn all the same).
void PutJitterGlyph(Demo& demo, std::int16_t x, std::int16_t y, std::uint8_t code);

}  // namespace zv::demo
