#pragma once
// The BIOS 8x8 character set in the order of the PC character set (code page
// 437): 256 glyphs of 8 bytes, top row first, the leftmost pixel in the most
// significant bit. Generated at build time from a system console font.
#include <cstdint>

namespace zv::assets {
extern const std::uint8_t kFont8x8[2048];
}
