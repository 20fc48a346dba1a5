#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv::zwipo {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double middleC = 261.6255653005986;  // C-4 at A-4 = 440 Hz
constexpr double untransposedC4Rate = 8363.0;  // the rate XM plays C-4 at with relative note 0, finetune 0

int count(double seconds, double rate) { return static_cast<int>(std::lround(seconds * rate)); }

double attack(double t, double seconds) { return t < seconds ? t / seconds : 1.0; }

Sample finish(const char* name, const Signal& s, bool sixteenBit, double rate, double pitch) {
  Sample out;
  out.name = name;
  out.sixteenBit = sixteenBit;
  out.values = quantise(s, sixteenBit);
  const Tuning t = tuningFor(rate, pitch);
  out.relativeNote = t.relativeNote;
  out.finetune = t.finetune;
  return out;
}

void setLoop(Sample& s, LoopType type, int start, int length) {
  s.loop = type;
  s.loopStart = static_cast<std::uint32_t>(start);
  s.loopLength = static_cast<std::uint32_t>(length);
}

// Cymbal-like metal: six detuned square waves at inharmonic ratios (the
// classic drum-machine hat recipe) mixed with noise, then high-passed.
Signal metalNoise(double rate, int n, double scale, double highPass, double metalMix, std::uint32_t seed) {
  static const double partials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  Noise noise(seed);
  Biquad hp1 = Biquad::highPass(rate, highPass, 0.7);
  Biquad hp2 = Biquad::highPass(rate, highPass, 0.7);
  Signal s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    double metal = 0;
    for (double f : partials) metal += std::fmod(t * f * scale, 1.0) < 0.5 ? 1.0 : -1.0;
    const double x = metalMix * metal / 6.0 + (1.0 - metalMix) * noise.next();
    s[static_cast<std::size_t>(i)] = hp2.process(hp1.process(x));
  }
  return s;
}

Signal decayed(Signal s, double rate, double rise, double decay) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    s[i] *= attack(t, rise) * std::exp(-t / decay);
  }
  return s;
}

}  // namespace

double Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

Biquad Biquad::lowPass(double rate, double cutoff, double q) {
  const double w = twoPi * cutoff / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  Biquad b;
  b.b0_ = (1 - c) / 2 / a0;
  b.b1_ = (1 - c) / a0;
  b.b2_ = b.b0_;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::highPass(double rate, double cutoff, double q) {
  const double w = twoPi * cutoff / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  Biquad b;
  b.b0_ = (1 + c) / 2 / a0;
  b.b1_ = -(1 + c) / a0;
  b.b2_ = b.b0_;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

Biquad Biquad::bandPass(double rate, double centre, double q) {
  const double w = twoPi * centre / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w), a0 = 1 + alpha;
  Biquad b;
  b.b0_ = alpha / a0;
  b.b1_ = 0;
  b.b2_ = -alpha / a0;
  b.a1_ = -2 * c / a0;
  b.a2_ = (1 - alpha) / a0;
  return b;
}

double Biquad::process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

Tuning tuningFor(double rate, double pitch) {
  const double c4Rate = pitch > 0 ? rate * middleC / pitch : rate;
  const double semitones = 12.0 * std::log2(c4Rate / untransposedC4Rate);
  const double whole = std::round(semitones);
  const double fine = std::clamp(std::round((semitones - whole) * 128.0), -128.0, 127.0);
  return {static_cast<std::int8_t>(whole), static_cast<std::int8_t>(fine)};
}

std::vector<std::int16_t> quantise(const Signal& s, bool sixteenBit, double peak) {
  double max = 0;
  for (double v : s) max = std::max(max, std::abs(v));
  const double full = sixteenBit ? 32767.0 : 127.0;
  const double scale = max > 0 ? peak * full / max : 0.0;
  std::vector<std::int16_t> out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(s[i] * scale), -static_cast<long>(full) - 1, static_cast<long>(full)));
  return out;
}

void fadeTail(Signal& s, double rate, double seconds) {
  const auto n = std::min(s.size(), static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / static_cast<double>(n);  // 0 at the end, 1 where the fade starts
    s[s.size() - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * x);
  }
}

// A sine whose pitch falls fast from a click to 55 Hz (the key's A), driven into soft
// saturation for punch.
Sample kickSample() {
  const double rate = 22050;
  const int n = count(0.42, rate);
  Noise noise(0x6b69636b);
  Biquad clickFilter = Biquad::highPass(rate, 2500, 0.7);
  Signal s(static_cast<std::size_t>(n));
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    phase += twoPi * (55.0 + 140.0 * std::exp(-t / 0.03) + 400.0 * std::exp(-t / 0.003)) / rate;
    const double body = std::tanh(2.2 * std::sin(phase) * attack(t, 0.0015) * std::exp(-t / 0.24));
    const double click = clickFilter.process(noise.next()) * std::exp(-t / 0.002) * 0.5;
    s[static_cast<std::size_t>(i)] = body + click;
  }
  fadeTail(s, rate, 0.04);
  return finish("kick", s, false, rate, 0);
}

// Two damped tones for the drum head and a longer burst of high-passed noise
// for the snares.
Sample snareSample() {
  const double rate = 22050;
  const int n = count(0.3, rate);
  Noise noise(0x736e6172);
  Biquad hp = Biquad::highPass(rate, 1200, 0.7);
  Biquad lp = Biquad::lowPass(rate, 9000, 0.7);
  Signal s(static_cast<std::size_t>(n));
  double phase1 = 0, phase2 = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / rate;
    const double bend = 1.0 + 0.35 * std::exp(-t / 0.008);
    phase1 += twoPi * 185.0 * bend / rate;
    phase2 += twoPi * 330.0 * bend / rate;
    const double tone = 0.6 * std::sin(phase1) * std::exp(-t / 0.05) + 0.3 * std::sin(phase2) * std::exp(-t / 0.03);
    const double rattle = lp.process(hp.process(noise.next())) * std::exp(-t / 0.085);
    s[static_cast<std::size_t>(i)] = std::tanh(1.6 * (0.8 * tone + 1.1 * rattle) * attack(t, 0.001));
  }
  fadeTail(s, rate, 0.03);
  return finish("snare", s, false, rate, 0);
}

Sample closedHatSample() {
  const double rate = 44100;
  Signal s = decayed(metalNoise(rate, count(0.09, rate), 2.0, 7000, 0.55, 0x68617431), rate, 0.0005, 0.02);
  fadeTail(s, rate, 0.01);
  return finish("closed hat", s, false, rate, 0);
}

Sample openHatSample() {
  const double rate = 44100;
  Signal s = decayed(metalNoise(rate, count(0.45, rate), 2.0, 6500, 0.55, 0x68617432), rate, 0.001, 0.13);
  fadeTail(s, rate, 0.06);
  return finish("open hat", s, false, rate, 0);
}

// Steady bright metal noise; the instrument's volume envelope gives the
// crash its long decay, and the ping-pong loop lets it ring as long as that.
Sample crashSample() {
  const double rate = 32000;
  const int n = count(0.6, rate);
  Signal s = metalNoise(rate, n, 3.1, 3500, 0.35, 0x63726173);
  Biquad lp = Biquad::lowPass(rate, 12000, 0.7);
  for (double& v : s) v = lp.process(v);
  Sample out = finish("crash", s, false, rate, 0);
  const int loopStart = count(0.03, rate);
  setLoop(out, LoopType::pingPong, loopStart, n - loopStart);
  return out;
}

// Looped white noise; portamento up on it gives the rising whoosh of a build-up.
Sample riserSample() {
  const double rate = 22050;
  const int n = count(0.3, rate);
  Noise noise(0x72697365);
  Biquad hp = Biquad::highPass(rate, 400, 0.7);
  Biquad lp = Biquad::lowPass(rate, 5000, 0.7);
  Signal s(static_cast<std::size_t>(n));
  for (double& v : s) v = lp.process(hp.process(noise.next()));
  Sample out = finish("riser", s, false, rate, 0);
  setLoop(out, LoopType::forward, 0, n);
  return out;
}

// A saw built from its harmonics, whose bright attack settles into a warm
// low-passed tone. 200 values per cycle at 110 Hz: the harmonics are exact,
// so a loop of whole cycles on the settled tone is seamless.
Sample bassSample() {
  const double pitch = 110.0;
  const int period = 200;
  const double rate = pitch * period;
  const int settleCycles = 33, loopCycles = 4;
  const int n = (settleCycles + loopCycles) * period;
  const int harmonics = static_cast<int>(7000.0 / pitch);
  Signal s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = std::min(i, settleCycles * period) / rate;  // the spectrum holds still from the loop on
    const double settle = std::exp(-t / 0.07);
    double v = 0;
    for (int k = 1; k <= harmonics; ++k) {
      const double f = k * pitch;
      const double warm = 1.0 / std::sqrt(1.0 + std::pow(f / 900.0, 4));
      const double bright = 1.0 / std::sqrt(1.0 + std::pow(f / 3200.0, 2));
      const double weight = (k == 1 ? 1.5 : 1.0) / k;
      v += weight * (warm + (bright - warm) * settle) * std::sin(twoPi * k * i / period);
    }
    s[static_cast<std::size_t>(i)] = v;
  }
  Sample out = finish("bass", s, true, rate, pitch);
  setLoop(out, LoopType::forward, settleCycles * period, loopCycles * period);
  return out;
}

// Four slightly detuned saws with random harmonic phases: a wide, slowly
// beating string pad. The ping-pong loop keeps the beating going.
Sample padSample() {
  const double pitch = 220.0;
  const double rate = 22050;
  const int n = count(0.9, rate);
  static const double detuneCents[] = {-11.0, -4.0, 3.0, 10.0};
  Noise phases(0x70616421);
  Signal s(static_cast<std::size_t>(n), 0.0);
  for (double cents : detuneCents) {
    const double f = pitch * std::pow(2.0, cents / 1200.0);
    for (int k = 1; k * f < 8000.0; ++k) {
      const double amp = (1.0 / k) / std::sqrt(1.0 + std::pow(k * f / 2400.0, 4));
      const double phase = std::numbers::pi * phases.next();
      const double step = twoPi * k * f / rate;
      for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] += amp * std::sin(step * i + phase);
    }
  }
  Sample out = finish("pad", s, true, rate, pitch);
  const int loopStart = count(0.08, rate);
  setLoop(out, LoopType::pingPong, loopStart, n - loopStart);
  return out;
}

// A 25% pulse and a square, 127 and 129 cycles in one 6400-value loop: each
// is whole in the loop, so it repeats seamlessly, and the two beat gently
// around 440 Hz.
Sample leadSample() {
  const int loop = 6400;
  const double rate = 22000;
  const double pitch = 128.0 * rate / loop;  // 440 Hz, the middle of the two
  const struct {
    int cycles;
    double duty;
    double level;
  } oscillators[] = {{127, 0.25, 0.6}, {129, 0.5, 0.4}};
  Signal s(static_cast<std::size_t>(loop), 0.0);
  for (const auto& o : oscillators) {
    const double f = o.cycles * rate / loop;
    for (int k = 1; k * f < 6500.0; ++k) {
      const double amp = o.level * 2.0 / (k * std::numbers::pi) * std::sin(k * std::numbers::pi * o.duty);
      for (int i = 0; i < loop; ++i) s[static_cast<std::size_t>(i)] += amp * std::cos(twoPi * k * o.cycles * i / loop);
    }
  }
  Sample out = finish("lead", s, false, rate, pitch);
  setLoop(out, LoopType::forward, 0, loop);
  return out;
}

// Karplus-Strong string: a burst of soft noise circulating in a 50-value
// delay line through an averaging filter. The averaging adds half a value of
// delay, so the pitch is rate / 50.5.
Sample pluckSample() {
  const double rate = 22050;
  const int delay = 50;
  const int n = count(0.7, rate);
  Noise noise(0x706c756b);
  Signal s(static_cast<std::size_t>(n), 0.0);
  double soft = 0;
  for (int i = 0; i <= delay; ++i) {
    soft += 0.6 * (noise.next() - soft);
    s[static_cast<std::size_t>(i)] = soft;
  }
  for (int i = delay + 1; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    s[u] = 0.996 * 0.5 * (s[u - delay] + s[u - delay - 1]);
  }
  fadeTail(s, rate, 0.08);
  return finish("pluck", s, false, rate, rate / (delay + 0.5));
}

}  // namespace zv::zwipo
