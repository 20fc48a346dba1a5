// Sample synthesis for the song's instruments: small signal-processing helpers
// and one generator per sound. Everything is deterministic (own noise
// generator, fixed seeds), so every build writes the same file.
#pragma once

#include <cstdint>
#include <vector>

#include "xm_writer.h"

namespace zv::zwipo {

using Signal = std::vector<double>;

// Uniform white noise in [-1, 1) from a 32-bit xorshift generator.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  double next();

 private:
  std::uint32_t state_;
};

// Second-order filter (the usual bilinear-transform designs).
class Biquad {
 public:
  static Biquad lowPass(double rate, double cutoff, double q);
  static Biquad highPass(double rate, double cutoff, double q);
  static Biquad bandPass(double rate, double centre, double q);
  double process(double x);

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Where a sample's pitch lies: `rate` is the rate the values were made for and
// `pitch` the fundamental they hold at that rate (0 for drums, which play at
// their own rate on C-4). Gives the relative note and finetune that make note
// names sound at concert pitch (A-4 = 440 Hz, C-4 at 8363 Hz untransposed).
struct Tuning {
  std::int8_t relativeNote;
  std::int8_t finetune;
};
Tuning tuningFor(double rate, double pitch);

// Scales to the given peak (fraction of full scale) and rounds to the sample's width.
std::vector<std::int16_t> quantise(const Signal& s, bool sixteenBit, double peak = 0.97);

// Short fade over the last `seconds` so a one-shot sound ends at zero.
void fadeTail(Signal& s, double rate, double seconds);

// The song's sounds. Each returns a complete XM sample (data, loop, tuning);
// volume and panning are left for the instrument set-up.
Sample kickSample();
Sample snareSample();
Sample closedHatSample();
Sample openHatSample();
Sample crashSample();
Sample riserSample();
Sample bassSample();
Sample padSample();
Sample leadSample();
Sample pluckSample();

}  // namespace zv::zwipo
