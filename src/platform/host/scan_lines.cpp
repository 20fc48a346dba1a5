/*
 * Turns a palette-indexed frame into RGB scan lines, widening the palette once up front so that
 * each pixel costs only a table lookup.
 */
#include "platform/host/scan_lines.h"

#include <algorithm>

namespace zv::host {

void renderScanLines(const VgaPicture& picture, std::span<std::uint8_t, kScanRgbBytes> rgb) {
  std::array<std::uint8_t, 768> colour;
  std::transform(picture.dac.begin(), picture.dac.end(), colour.begin(), widenDac);
  const int linesPerRow = (picture.maxScanLine & 0x1F) + 1;
  for (int line = 0; line < kScanLines; ++line) {
    std::uint8_t* out = rgb.data() + std::size_t{3} * kScanWidth * line;
    int row = line / linesPerRow;
    if (row >= 200) {
      std::fill(out, out + 3 * kScanWidth, std::uint8_t{0});
      continue;
    }
    const std::uint8_t* in = picture.frame.data() + std::size_t{320} * row;
    for (int x = 0; x < kScanWidth; ++x) {
      const std::uint8_t* c = &colour[3 * std::size_t{in[x]}];
      out[3 * x] = c[0];
      out[3 * x + 1] = c[1];
      out[3 * x + 2] = c[2];
    }
  }
}

}  // namespace zv::host
