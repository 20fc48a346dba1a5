#pragma once
// Deterministic randomness for the generator: the picture must come out the
// same on every build, so nothing here depends on the standard library's
// engines or distributions.
#include <cstdint>

namespace zv::closing_picture {

// splitmix64: a small generator with good output for placing features.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  float uniform();                    // [0, 1)
  float range(float lo, float hi);    // [lo, hi)
  float signedUnit() { return range(-1.0f, 1.0f); }

 private:
  std::uint64_t state_;
};

// A value in [0, 1) fixed by the lattice point and the seed.
float latticeValue(int x, int y, std::uint32_t seed);

// Smoothly interpolated lattice noise in [0, 1), one lattice cell per unit.
float valueNoise(float x, float y, std::uint32_t seed);

// Sum of octaves of value noise, each twice the frequency and `gain` times the
// amplitude of the one before; normalised to [0, 1).
float fractalNoise(float x, float y, int octaves, float gain, std::uint32_t seed);

}  // namespace zv::closing_picture
