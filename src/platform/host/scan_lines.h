#pragma once
// The picture as the monitor shows it in mode 13h: 400 scan lines of 320
// pixels. Scan line r shows frame row floor(r / h), h being the scan lines
// per row (CRTC register 9, bits 0-4, plus 1); lines that would show a row
// past 199 stay black. Colours are the DAC's 6-bit components widened to 8 bits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vga.h"

namespace zv::host {

constexpr int kScanWidth = 320;
constexpr int kScanLines = 400;
constexpr std::size_t kScanRgbBytes = std::size_t{kScanWidth} * kScanLines * 3;

constexpr std::uint8_t widenDac(std::uint8_t c) {
  return static_cast<std::uint8_t>(((c & 0x3F) << 2) | ((c & 0x3F) >> 4));
}

// Fills rgb (red, green, blue per pixel, lines top to bottom).
void renderScanLines(const VgaPicture& picture, std::span<std::uint8_t, kScanRgbBytes> rgb);

}  // namespace zv::host
