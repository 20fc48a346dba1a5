#include "lettering.h"

#include <algorithm>
#include <cmath>

namespace zv::closing_picture {
namespace {

// Letter measures in picture pixels. Stems are a whole number of pixels wide
// and stand on whole pixel positions so that their edges stay sharp.
constexpr float kXHeight = 22;
constexpr float kStem = 4;
constexpr float kAscender = 31;
constexpr float kDescender = 9;
constexpr float kHalf = kStem / 2;
constexpr float kDiagonalHalf = 2.15f;  // diagonals look thin at the stem's width

// Signed distances (negative inside) in glyph space: x to the right, y up
// from the baseline.
float box(float x, float y, float x0, float y0, float x1, float y1) {
  const float dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
  const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
  return outside + std::min(std::max(dx, dy), 0.0f);
}
float ring(float x, float y, float cx, float cy, float radius, float half) {
  return std::abs(std::hypot(x - cx, y - cy) - radius) - half;
}
float disc(float x, float y, float cx, float cy, float radius) { return std::hypot(x - cx, y - cy) - radius; }
// Inside is the side to the left of the direction (angle in degrees) through (cx, cy).
float halfPlane(float x, float y, float cx, float cy, float degrees) {
  const float a = degrees * 3.14159265f / 180.0f;
  return -(std::cos(a) * (y - cy) - std::sin(a) * (x - cx));
}
// A straight stroke along the line through (ax, ay) and (bx, by), cut off
// by the rows y0..y1 and the columns x0..x1.
float bar(float x, float y, float ax, float ay, float bx, float by, float x0, float y0, float x1, float y1) {
  const float dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
  const float line = std::abs((x - ax) * dy - (y - ay) * dx) / len - kDiagonalHalf;
  return std::max(line, box(x, y, x0, y0, x1, y1));
}
float bowl(float x, float y) { return ring(x, y, 11.5f, kXHeight / 2, 9.5f, kHalf); }

float letterZ(float x, float y) {
  const float top = box(x, y, 0, kXHeight - kStem, 17, kXHeight);
  const float bottom = box(x, y, 0, 0, 17, kStem);
  const float diagonal = bar(x, y, 14.2f, 20, 2.8f, 2, 0, 0, 17, kXHeight);
  return std::min({top, bottom, diagonal});
}
float letterO(float x, float y) { return bowl(x, y); }
float letterR(float x, float y) {
  const float stem = box(x, y, 0, 0, kStem, kXHeight);
  const float arm = std::max({ring(x, y, 8, 14, 6, kHalf), 14 - y, halfPlane(x, y, 8, 14, 35)});
  return std::min(stem, arm);
}
float letterV(float x, float y) {
  const float left = bar(x, y, 2.3f, kXHeight, 10, 0, 0, 0, 20, kXHeight);
  const float right = bar(x, y, 17.7f, kXHeight, 10, 0, 0, 0, 20, kXHeight);
  return std::min(left, right);
}
float letterE(float x, float y) {
  const float cy = kXHeight / 2;
  // The bowl is opened between the bar and a radial cut at -35 degrees.
  const float gap = std::max(y - (cy - kHalf), halfPlane(x, y, 11.5f, cy, -35));
  const float crossbar = std::max(box(x, y, 2, cy - kHalf, 22, cy + kHalf), disc(x, y, 11.5f, cy, 11.5f));
  return std::min(std::max(bowl(x, y), -gap), crossbar);
}
float letterL(float x, float y) { return box(x, y, 0, 0, kStem, kAscender); }
float letterP(float x, float y) { return std::min(bowl(x, y), box(x, y, 0, -kDescender, kStem, kXHeight)); }
float letterA(float x, float y) { return std::min(bowl(x, y), box(x, y, 23 - kStem, 0, 23, kXHeight)); }
float letterN(float x, float y) {
  const float arch = std::max(ring(x, y, 9, 13, 7, kHalf), 13 - y);
  return std::min({box(x, y, 0, 0, kStem, kXHeight), box(x, y, 18 - kStem, 0, 18, 13), arch});
}
float letterT(float x, float y) {
  return std::min(box(x, y, 4, 0, 4 + kStem, 28), box(x, y, 0, kXHeight - kStem, 12, kXHeight));
}
float letterI(float x, float y) { return std::min(box(x, y, 0, 0, kStem, kXHeight), disc(x, y, kHalf, 28.4f, 2.6f)); }
float letterK(float x, float y) {
  const float stem = box(x, y, 0, 0, kStem, kAscender);
  const float arm = bar(x, y, 4, 8, 14, kXHeight, 2, 0, 16, kXHeight);
  const float leg = bar(x, y, 7.5f, 12.5f, 14, 0, 2, 0, 16, 13);
  return std::min({stem, arm, leg});
}
float dash(float x, float y) { return box(x, y, 0, kXHeight / 2 - kHalf, 7, kXHeight / 2 + kHalf); }
float space(float, float) { return 1e9f; }

struct Glyph {
  char code;
  float width, leftBearing, rightBearing;
  float (*distance)(float x, float y);
};

// Bearings: straight stems get the most room, bowls less, open diagonal sides the least.
constexpr Glyph kGlyphs[] = {
    {'z', 17, 1.2f, 1.2f, letterZ}, {'o', 23, 1.2f, 1.2f, letterO}, {'r', 14, 2.6f, 0.3f, letterR},
    {'v', 20, 0.6f, 0.6f, letterV}, {'e', 23, 1.2f, 1.0f, letterE}, {'l', 4, 2.6f, 2.6f, letterL},
    {'p', 23, 2.6f, 1.2f, letterP}, {'a', 23, 1.2f, 2.6f, letterA}, {'n', 18, 2.6f, 2.6f, letterN},
    {'t', 12, 0.6f, 0.6f, letterT}, {'i', 4, 2.6f, 2.6f, letterI}, {'k', 16, 2.6f, 0.6f, letterK},
    {'-', 7, 1.5f, 1.5f, dash},     {' ', 7, 0.0f, 0.0f, space},
};

const Glyph& glyphFor(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.code == c) return g;
  return kGlyphs[std::size(kGlyphs) - 1];
}

float advance(const Glyph& g) { return g.leftBearing + g.width + g.rightBearing; }

// Each pixel is sampled on a 4x4 grid; each sample is itself shaded over a
// quarter pixel so that edges get smooth steps.
constexpr int kSamples = 4;

void paintGlyph(Plane& coverage, const Glyph& g, int originX, int baseline) {
  const int y0 = std::max(0, baseline - static_cast<int>(kAscender) - 2);
  const int y1 = std::min(coverage.height - 1, baseline + static_cast<int>(kDescender) + 2);
  const int x0 = std::max(0, originX - 2);
  const int x1 = std::min(coverage.width - 1, originX + static_cast<int>(g.width) + 2);
  for (int py = y0; py <= y1; ++py) {
    for (int px = x0; px <= x1; ++px) {
      float sum = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const float gx = static_cast<float>(px - originX) + (static_cast<float>(sx) + 0.5f) / kSamples;
          const float gy = static_cast<float>(baseline - py) - (static_cast<float>(sy) + 0.5f) / kSamples;
          sum += std::clamp(0.5f - g.distance(gx, gy) * kSamples, 0.0f, 1.0f);
        }
      coverage.at(px, py) = std::max(coverage.at(px, py), sum / (kSamples * kSamples));
    }
  }
}

}  // namespace

Plane titleCoverage(TitleLayout& layout) {
  float width = 0;
  for (char c : kTitleText) width += advance(glyphFor(c));
  Plane coverage(kPictureWidth, kPictureHeight);
  // The ascenders rise as far above the x-height as the descender hangs
  // below the baseline, so centring the x-height band centres the title.
  layout.baseline = kPictureHeight / 2 + static_cast<int>(kXHeight / 2);
  layout.top = layout.baseline - static_cast<int>(kAscender);
  layout.bottom = layout.baseline + static_cast<int>(kDescender);
  float pen = std::round((kPictureWidth - width) / 2);
  layout.left = static_cast<int>(pen);
  for (char c : kTitleText) {
    const Glyph& g = glyphFor(c);
    paintGlyph(coverage, g, static_cast<int>(std::round(pen + g.leftBearing)), layout.baseline);
    pen += advance(g);
  }
  layout.right = static_cast<int>(pen);
  return coverage;
}

}  // namespace zv::closing_picture
