/*
 * Darkens the paper around the title and then lays the title over it in white. One coverage plane
 * drives everything: a narrow blur of it, read at an offset, gives the shadow, a wide blur read in
 * place gives the halo, and the plane itself sets how much white is mixed in. The paper is
 * overwritten in place, which is safe for the shading because each pixel's colour depends only on
 * its own old colour and on planes that no longer change.
 */
#include "composition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "paper.h"

namespace zv::closing_picture {
namespace {

// The light falls from the upper left, so the shadow lies below and to the right.
constexpr int kShadowDx = 2, kShadowDy = 2;
constexpr float kShadowSoftness = 1.4f;  // Gaussian sigma in pixels
constexpr float kShadowDepth = 0.62f;
// A wide, faint shade around the lettering keeps it clear of bright creases.
constexpr float kHaloSoftness = 6.0f;
constexpr float kHaloDepth = 0.22f;

Plane blurred(const Plane& source, float sigma) {
  // Three sigmas hold nearly all of the bell: 1.4 gives radius 5 and 11 weights, 6.0 gives 18 and
  // 37.
  const int radius = static_cast<int>(std::ceil(sigma * 3));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  float total = 0;
  for (int i = -radius; i <= radius; ++i)
    total += kernel[static_cast<std::size_t>(i + radius)] = std::exp(-static_cast<float>(i * i) / (2 * sigma * sigma));
  for (float& k : kernel) k /= total;
  // A Gaussian splits into a row pass and a column pass, so radius 5 costs 22 reads per pixel
  // instead of 121.
  Plane across(source.width, source.height), result(source.width, source.height);
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      float s = 0;
      for (int i = -radius; i <= radius; ++i) s += kernel[static_cast<std::size_t>(i + radius)] * source.clamped(x + i, y);
      across.at(x, y) = s;
    }
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      float s = 0;
      for (int i = -radius; i <= radius; ++i) s += kernel[static_cast<std::size_t>(i + radius)] * across.clamped(x, y + i);
      result.at(x, y) = s;
    }
  return result;
}

}  // namespace

Composition composeClosingPicture() {
  Composition c{makePaper(), Plane(kPictureWidth, kPictureHeight), {}};
  // This call also fills in the layout, which the caller gets back with the picture.
  c.title = titleCoverage(c.layout);
  const Plane shadow = blurred(c.title, kShadowSoftness);
  const Plane halo = blurred(c.title, kHaloSoftness);
  const Rgb white{1, 1, 1};
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x) {
      const float s = shadow.clamped(x - kShadowDx, y - kShadowDy);
      // Doubling the halo lets it reach full depth at half coverage; with both shades full, 0.38 *
      // 0.78 leaves about 0.30 of the paper's brightness.
      const float shade = (1.0f - kShadowDepth * s) * (1.0f - kHaloDepth * std::min(1.0f, 2.0f * halo.at(x, y)));
      const Rgb paper = scale(c.colour.at(x, y), shade);
      c.colour.at(x, y) = mix(paper, white, c.title.at(x, y));
    }
  return c;
}

}  // namespace zv::closing_picture
