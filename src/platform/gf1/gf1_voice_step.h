#pragma once
// A voice's address and volume ramp, one output sample at a time, and the
// distances to their next events that let the mixer (gf1_voice_mix.h) run
// many samples at once. Inline: the mixer takes a step at the end of every
// run, and a ramp stepping every sample makes runs of one.
//
// Both move toward a bound the same way: forward toward the end (end
// address, ramp end 08h) or backward toward the start (loop start, ramp
// start 07h). Meeting it, a looping one carries its overshoot back in from
// the other bound, or with the bidirectional bit turns around at this one; a
// plain one stops on the bound.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/gf1/gf1.h"

namespace zv::gf1 {

// Voice control (00h) and volume control (0Dh) bits.
inline constexpr std::uint8_t kStopped = 0x01;
inline constexpr std::uint8_t kWide = 0x04;
inline constexpr std::uint8_t kLoop = 0x08;
inline constexpr std::uint8_t kBidirectional = 0x10;
inline constexpr std::uint8_t kIrqAtEnd = 0x20;
inline constexpr std::uint8_t kBackwards = 0x40;

inline constexpr std::int64_t kAddressMask = 0x1FFFFFFF;  // 20.9 fixed point
inline constexpr int kFractionBits = 9;
inline constexpr int kMaxVolume = 4095;
// A distance in samples to an event that never comes.
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// The address step of one output sample, in 1/512 samples (the frequency
// register's bits 15-1).
inline std::int64_t addressStep(const Gf1Voice& v) { return v.frequency >> 1; }
// Output samples between two ramp steps: 1, 8, 64 or 512 (rate bits 7-6).
inline int rampInterval(const Gf1Voice& v) { return 1 << (3 * (v.rampRate >> 6)); }
inline std::int64_t rampLow(const Gf1Voice& v) { return std::int64_t{v.rampStart} << 4; }
inline std::int64_t rampHigh(const Gf1Voice& v) { return std::int64_t{v.rampEnd} << 4; }

// Moves value one step in its direction between low and high; returns true
// when it met the bound it moves toward. control holds the loop,
// bidirectional, direction and stop bits, which a bound changes.
inline bool stepBetween(std::int64_t& value, std::int64_t step, std::int64_t low, std::int64_t high,
                        std::uint8_t& control) {
  const bool backwards = control & kBackwards;
  const std::int64_t moved = backwards ? value - step : value + step;
  if (backwards ? moved > low : moved < high) {
    value = moved;
    return false;
  }
  const std::int64_t bound = backwards ? low : high;
  const std::int64_t overshoot = backwards ? low - moved : moved - high;
  if (!(control & kLoop)) {
    value = bound;
    control |= kStopped;
  } else if (control & kBidirectional) {
    value = backwards ? bound + overshoot : bound - overshoot;
    control ^= kBackwards;
  } else {
    value = backwards ? high - overshoot : low + overshoot;
  }
  // A loop shorter than one step cannot take the whole overshoot: the value
  // stays between the bounds.
  if (low <= high) value = std::clamp(value, low, high);
  return true;
}

// Samples until a value moving by step per sample meets its bound: the first
// n with value +- n x step on or past it (1 when it is there already).
inline std::int64_t stepsToBound(std::int64_t value, std::int64_t step, std::int64_t low, std::int64_t high,
                                 bool backwards) {
  const std::int64_t distance = backwards ? value - low : high - value;
  if (distance <= 0) return 1;
  if (step == 0) return kNever;
  // Both fit 32 bits (addresses are 29 bits, steps 15).
  const auto d = static_cast<std::uint32_t>(distance);
  const auto s = static_cast<std::uint32_t>(step);
  return (d + s - 1) / s;
}

// After one output sample: the address moves one step. True when the voice
// met its end address (its start, going backward).
inline bool stepAddress(Gf1Voice& v) {
  if (v.control & kStopped) return false;
  std::int64_t pos = v.current & kAddressMask;
  const bool hit = stepBetween(pos, addressStep(v), v.start & kAddressMask, v.end & kAddressMask, v.control);
  v.current = static_cast<std::uint32_t>(pos & kAddressMask);
  return hit;
}

// After one output sample: the ramp's clock counts it, and when its interval
// is full the volume takes one step. True when the ramp met its bound.
inline bool stepRamp(Gf1Voice& v) {
  if (v.volumeControl & kStopped) return false;
  if (++v.rampClock < rampInterval(v)) return false;
  v.rampClock = 0;
  std::int64_t volume = v.volume >> 4;
  const bool hit = stepBetween(volume, v.rampRate & 0x3F, rampLow(v), rampHigh(v), v.volumeControl);
  v.volume = static_cast<std::uint16_t>(std::clamp<std::int64_t>(volume, 0, kMaxVolume) << 4);
  return hit;
}

// Output samples from now up to and including the one after which the
// address may meet its bound (kNever for a stopped voice or one standing
// before it), and the ramp takes its next step (kNever when stopped). Over
// fewer samples than these the address moves by whole steps and the volume
// holds.
inline std::int64_t samplesToAddressBound(const Gf1Voice& v) {
  if (v.control & kStopped) return kNever;
  return stepsToBound(v.current & kAddressMask, addressStep(v), v.start & kAddressMask, v.end & kAddressMask,
                      v.control & kBackwards);
}
inline std::int64_t samplesToRampStep(const Gf1Voice& v) {
  if (v.volumeControl & kStopped) return kNever;
  return std::max(1, rampInterval(v) - v.rampClock);
}
// Output samples up to the one after which the ramp meets its bound.
inline std::int64_t samplesToRampBound(const Gf1Voice& v) {
  if (v.volumeControl & kStopped) return kNever;
  const std::int64_t steps =
      stepsToBound(v.volume >> 4, v.rampRate & 0x3F, rampLow(v), rampHigh(v), v.volumeControl & kBackwards);
  if (steps == kNever) return kNever;
  return samplesToRampStep(v) + (steps - 1) * rampInterval(v);
}

}  // namespace zv::gf1
