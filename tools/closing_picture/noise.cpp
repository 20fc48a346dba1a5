/*
 * Supplies two kinds of repeatable randomness: a sequential generator whose results depend on the
 * order of calls, and noise that depends only on position and seed. Fractal noise sums layers of
 * value noise, which in turn blends hashed values from the four corners of a lattice cell.
 */
#include "noise.h"

#include <cmath>

namespace zv::closing_picture {

std::uint64_t Random::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215/16777216
// and rounding can't produce 1.
float Random::uniform() { return static_cast<float>(next() >> 40) / 16777216.0f; }

float Random::range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

float latticeValue(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^
                    seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

namespace {
// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, which hides the seams between
// cells.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
}  // namespace

float valueNoise(float x, float y, std::uint32_t seed) {
  // A plain cast would truncate towards zero; floor puts -0.25 in cell -1 at offset 0.75.
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = fade(x - fx), ty = fade(y - fy);
  const float a = latticeValue(ix, iy, seed), b = latticeValue(ix + 1, iy, seed);
  const float c = latticeValue(ix, iy + 1, seed), d = latticeValue(ix + 1, iy + 1, seed);
  const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

float fractalNoise(float x, float y, int octaves, float gain, std::uint32_t seed) {
  float sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * valueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
    total += amplitude;
    amplitude *= gain;
    // An irrational-ish step keeps the octaves' lattices from lining up.
    x = x * 2.03f + 17.3f;
    y = y * 2.03f + 5.1f;
  }
  // Three octaves at gain 0.5 are divided by 1.75. At least one octave is needed, or this is 0/0.
  return sum / total;
}

}  // namespace zv::closing_picture
