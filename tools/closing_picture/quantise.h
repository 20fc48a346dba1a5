#pragma once
// Reduction of the full-colour picture to the VGA's 256 palette entries of
// three 6-bit components each.
#include <array>
#include <cstdint>
#include <vector>

#include "raster.h"

namespace zv::closing_picture {

struct Colour6 {
  std::uint8_t r = 0, g = 0, b = 0;  // 0..63, as the DAC takes them
  bool operator==(const Colour6&) const = default;
};

struct IndexedPicture {
  std::vector<std::uint8_t> pixels;        // 320 x 200, rows top to bottom
  std::array<Colour6, 256> palette{};      // entries no pixel uses are black
};

// Entry 0 stays black (the VGA shows it in the border around the picture);
// the other entries go to the picture's colours, the most frequent first so
// that they can be written as single bytes in the run-length code.
IndexedPicture quantise(const Image& picture);

}  // namespace zv::closing_picture
