#pragma once
// Float images the generator paints in before the picture is reduced to a
// 256-colour palette.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace zv::closing_picture {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

inline Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb scale(Rgb a, float f) { return {a.r * f, a.g * f, a.b * f}; }

template <typename T>
struct Raster {
  Raster(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

  T& at(int x, int y) { return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  const T& at(int x, int y) const {
    return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
  // Reads outside the raster repeat the nearest edge cell.
  const T& clamped(int x, int y) const { return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1)); }

  int width, height;
  std::vector<T> cells;
};

using Plane = Raster<float>;
using Image = Raster<Rgb>;

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;

}  // namespace zv::closing_picture
