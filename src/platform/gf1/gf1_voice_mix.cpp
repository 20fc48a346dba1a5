// A voice's sound: the sample at its address, interpolated by the address
// fraction, scaled by its logarithmic volume and its pan position.
#include "platform/gf1/gf1_voice_mix.h"

#include <array>
#include <cmath>
#include <numbers>

#include "platform/gf1/gf1_voice_step.h"

namespace zv::gf1 {

namespace {

constexpr int kUnityShift = 16;  // gains are in 1/65536
constexpr std::uint32_t kByteMask = Gf1::kDramSize - 1;

// Level of each 12-bit volume: 4-bit exponent e and 8-bit mantissa m give
// (256 + m) x 2^e, scaled so that 4095 is unity. One exponent step is 6 dB;
// 0 is silence.
const std::array<std::int32_t, 4096>& volumeGains() {
  static const auto table = [] {
    std::array<std::int32_t, 4096> t{};
    for (int v = 1; v <= kMaxVolume; ++v) {
      const double level = std::ldexp(256 + (v & 0xFF), v >> 8) / std::ldexp(511, 15);
      t[v] = static_cast<std::int32_t>(std::lround(level * (1 << kUnityShift)));
    }
    return t;
  }();
  return table;
}

// Constant-power pan: left = cos, right = sin of an angle that runs from 0 to
// 45 degrees over positions 0-7 and on to 90 degrees at 15.
struct PanGain {
  std::int32_t left;
  std::int32_t right;
};
const std::array<PanGain, 16>& panGains() {
  static const auto table = [] {
    std::array<PanGain, 16> t{};
    for (int p = 0; p < 16; ++p) {
      const double degrees = p <= 7 ? p * 45.0 / 7 : 45.0 + (p - 7) * 45.0 / 8;
      const double angle = degrees * std::numbers::pi / 180;
      t[p] = {static_cast<std::int32_t>(std::lround(std::cos(angle) * (1 << kUnityShift))),
              static_cast<std::int32_t>(std::lround(std::sin(angle) * (1 << kUnityShift)))};
    }
    return t;
  }();
  return table;
}

// 8-bit data are signed bytes, the next one wrapping at the end of card
// memory. 16-bit data are signed little-endian words addressed by sample
// index within their 256 KB bank: byte (a AND C0000h) OR ((a AND 1FFFFh) x 2),
// the next one wrapping inside the bank. Either comes out on the 16-bit
// scale, taken toward the next sample by the 9-bit fraction, rounding down.
struct Bytes {
  static std::int32_t interpolate(const std::uint8_t* dram, std::uint32_t a, std::int32_t fraction) {
    const std::int32_t s0 = static_cast<std::int8_t>(dram[a & kByteMask]);
    const std::int32_t s1 = static_cast<std::int8_t>(dram[(a + 1) & kByteMask]);
    // (s1 - s0) x 256 x fraction / 512, with the 256 taken out.
    return s0 * 256 + (((s1 - s0) * fraction) >> 1);
  }
};
struct Words {
  static std::int32_t word(const std::uint8_t* dram, std::uint32_t index) {
    const std::uint32_t b = (index & 0xC0000) | ((index & 0x1FFFF) << 1);
    return static_cast<std::int16_t>(dram[b] | (dram[b + 1] << 8));
  }
  static std::int32_t interpolate(const std::uint8_t* dram, std::uint32_t a, std::int32_t fraction) {
    const std::int32_t s0 = word(dram, a);
    const std::int32_t s1 = word(dram, (a & 0xC0000) | ((a + 1) & 0x1FFFF));
    return s0 + (((s1 - s0) * fraction) >> kFractionBits);
  }
};

template <class Data>
std::int32_t interpolated(const std::uint8_t* dram, std::uint32_t fixed) {
  const std::uint32_t a = (fixed >> kFractionBits) & kByteMask;
  return Data::interpolate(dram, a, static_cast<std::int32_t>(fixed & 0x1FF));
}

// One side's gain: the volume's and the pan's folded into one, at most
// unity, so that a 16-bit sample times it fits 32 bits.
std::int32_t sideGain(std::int32_t volume, std::int32_t pan) {
  return static_cast<std::int32_t>((std::int64_t{volume} * pan) >> kUnityShift);
}

std::int32_t scaled(std::int32_t sample, std::int32_t gain) { return (sample * gain) >> kUnityShift; }

// The address moves by delta (in 1/512 samples, wrapping as 32 bits) after
// each output sample; within a run it stays between its bounds, so it needs
// no check.
template <class Data>
void mixMoving(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, std::int32_t gainLeft,
               std::int32_t gainRight, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  // Unrolled, the samples' loads and products overlap (about a tenth faster).
#pragma GCC unroll 4
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int32_t sample = interpolated<Data>(dram, pos);
    left[i] += scaled(sample, gainLeft);
    right[i] += scaled(sample, gainRight);
    pos += delta;
  }
}

// The same while the ramp steps after every sample: the volume moves by
// volumeDelta (in 12-bit units) after each, and each sample takes its gains
// from the volume it is mixed with.
template <class Data>
void mixRamping(const std::uint8_t* dram, std::uint32_t pos, std::uint32_t delta, int volume, int volumeDelta,
                PanGain pan, std::int64_t count, std::int32_t* left, std::int32_t* right) {
  const auto& gains = volumeGains();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int32_t gain = gains[volume & kMaxVolume];
    const std::int32_t sample = interpolated<Data>(dram, pos);
    left[i] += scaled(sample, sideGain(gain, pan.left));
    right[i] += scaled(sample, sideGain(gain, pan.right));
    pos += delta;
    volume += volumeDelta;
  }
}

}  // namespace

std::int32_t sampleAt(std::span<const std::uint8_t> dram, const Gf1Voice& v) {
  const auto fixed = static_cast<std::uint32_t>(v.current & kAddressMask);
  return (v.control & kWide) ? interpolated<Words>(dram.data(), fixed) : interpolated<Bytes>(dram.data(), fixed);
}

namespace {

// The run's samples from at on. A stopped voice still sounds the sample it
// holds at its current volume.
void mixRun(std::span<const std::uint8_t> dram, const Gf1Voice& v, std::int64_t at, std::int64_t count,
            const MixTarget& target) {
  const std::int32_t gain = volumeGains()[(v.volume >> 4) & kMaxVolume];
  if (gain == 0 || count <= 0) return;
  const PanGain pan = panGains()[v.pan & 0x0F];
  const std::int32_t gainLeft = sideGain(gain, pan.left);
  const std::int32_t gainRight = sideGain(gain, pan.right);
  const std::int64_t step = (v.control & kStopped) ? 0 : addressStep(v);
  if (step == 0) {
    const std::int32_t sample = sampleAt(dram, v);
    const std::int32_t l = scaled(sample, gainLeft);
    const std::int32_t r = scaled(sample, gainRight);
    target.heldLeft[at] += l;
    target.heldLeft[at + count] -= l;
    target.heldRight[at] += r;
    target.heldRight[at + count] -= r;
    return;
  }
  const auto delta = static_cast<std::uint32_t>((v.control & kBackwards) ? -step : step);
  const auto pos = static_cast<std::uint32_t>(v.current & kAddressMask);
  std::int32_t* left = target.left + at;
  std::int32_t* right = target.right + at;
  if (v.control & kWide) {
    mixMoving<Words>(dram.data(), pos, delta, gainLeft, gainRight, count, left, right);
  } else {
    mixMoving<Bytes>(dram.data(), pos, delta, gainLeft, gainRight, count, left, right);
  }
}

// A run of a voice whose ramp steps after every sample and meets no bound
// before the run's last sample.
void mixRampRun(std::span<const std::uint8_t> dram, const Gf1Voice& v, std::int64_t at, std::int64_t count,
                const MixTarget& target) {
  const PanGain pan = panGains()[v.pan & 0x0F];
  const std::int64_t step = (v.control & kStopped) ? 0 : addressStep(v);
  const auto delta = static_cast<std::uint32_t>((v.control & kBackwards) ? -step : step);
  const auto pos = static_cast<std::uint32_t>(v.current & kAddressMask);
  const int rampStep = v.rampRate & 0x3F;
  const int volumeDelta = (v.volumeControl & kBackwards) ? -rampStep : rampStep;
  const int volume = v.volume >> 4;
  std::int32_t* left = target.left + at;
  std::int32_t* right = target.right + at;
  if (v.control & kWide) {
    mixRamping<Words>(dram.data(), pos, delta, volume, volumeDelta, pan, count, left, right);
  } else {
    mixRamping<Bytes>(dram.data(), pos, delta, volume, volumeDelta, pan, count, left, right);
  }
}

bool rampsEverySample(const Gf1Voice& v) { return !v.rampStopped() && rampInterval(v) == 1; }

}  // namespace

// Runs end where the address meets a bound or the ramp steps: over the run's
// samples the volume holds and the address moves by whole steps, and its last
// sample takes the step that may turn, loop or stop the voice. A ramp that
// steps after every sample ends its run only where it may meet its bound:
// until then its volume moves by whole steps too.
VoiceIrqs mixVoice(std::span<const std::uint8_t> dram, Gf1Voice& voice, std::int64_t frames, bool audible,
                   const MixTarget& target) {
  // A copy the mix buffers cannot alias: it stays in registers.
  Gf1Voice v = voice;
  VoiceIrqs irqs;
  std::int64_t toBound = samplesToAddressBound(v);
  std::int64_t done = 0;
  while (done < frames) {
    const bool ramping = rampsEverySample(v);
    const std::int64_t run =
        std::min({frames - done, toBound, ramping ? samplesToRampBound(v) : samplesToRampStep(v)});
    if (audible) (ramping ? mixRampRun : mixRun)(dram, v, done, run, target);
    if (!v.stopped() && run > 1) {
      const std::int64_t moved = (run - 1) * addressStep(v);
      const std::int64_t pos = v.current & kAddressMask;
      v.current = static_cast<std::uint32_t>(((v.control & kBackwards) ? pos - moved : pos + moved) & kAddressMask);
    }
    if (ramping) {
      // Every step but the last lands between the bounds: no turn, no clamp.
      const std::int64_t moved = (run - 1) * (v.rampRate & 0x3F);
      const std::int64_t volume = v.volume >> 4;
      v.volume = static_cast<std::uint16_t>(((v.volumeControl & kBackwards) ? volume - moved : volume + moved) << 4);
      v.rampClock = 0;
    } else if (!v.rampStopped()) {
      v.rampClock = static_cast<std::uint16_t>(v.rampClock + run - 1);
    }
    const bool atEnd = stepAddress(v);
    if (atEnd && (v.control & kIrqAtEnd)) irqs.wave = true;
    if (stepRamp(v) && (v.volumeControl & kIrqAtEnd)) irqs.ramp = true;
    toBound = atEnd ? samplesToAddressBound(v) : (toBound == kNever ? kNever : toBound - run);
    done += run;
  }
  voice = v;
  return irqs;
}

}  // namespace zv::gf1
