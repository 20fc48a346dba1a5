// The voice engine: for each output sample, every active voice reads its
// sample at the current address (interpolating by the address fraction),
// scales it by its logarithmic volume and its pan position, and the sum goes
// out as one saturated 16-bit frame; then each voice steps its address and
// its volume ramp.
#include "platform/gf1/gf1_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "platform/gf1/gf1.h"

namespace zv {

namespace {

// Voice control (00h) and volume control (0Dh) bits.
constexpr std::uint8_t kStopped = 0x01;
constexpr std::uint8_t kWide = 0x04;
constexpr std::uint8_t kLoop = 0x08;
constexpr std::uint8_t kBidirectional = 0x10;
constexpr std::uint8_t kIrqAtEnd = 0x20;
constexpr std::uint8_t kBackwards = 0x40;

constexpr std::int64_t kAddressMask = 0x1FFFFFFF;  // 20.9 fixed point
constexpr int kFractionBits = 9;
constexpr int kUnityShift = 16;  // gains are in 1/65536
constexpr int kMaxVolume = 4095;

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

std::int16_t saturate(std::int64_t x) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(x, INT16_MIN, INT16_MAX));
}

// Where a moving value lands after crossing a bound: a looping one carries
// its overshoot back in from the start (or, bidirectional, turns around at
// the bound); a plain one stops on the bound.
struct Bounce {
  std::int64_t value;
  bool turned;
  bool stopped;
};
Bounce crossBound(std::int64_t overshoot, std::int64_t bound, std::int64_t restart, int sign,
                  std::uint8_t control) {
  if (!(control & kLoop)) return {bound, false, true};
  if (control & kBidirectional) return {bound - sign * overshoot, true, false};
  return {restart + sign * overshoot, false, false};
}

}  // namespace

Gf1Synth::Gf1Synth(Machine& machine, Gf1& card)
    : m_(machine),
      card_(card),
      anchorTime_(machine.now()),
      voicesAtAnchor_(card.activeVoices()),
      ring_(kDefaultCapacityFrames * 2) {
  card_.setRenderHook([this](Nanos now) { renderUpTo(now); });
}

Gf1Synth::~Gf1Synth() {
  if (tickArmed_) m_.cancel(tick_);
  card_.setRenderHook(nullptr);
}

Nanos Gf1Synth::nextFrameTime() const {
  return anchorTime_ + mulDiv(rendered_ - anchorIndex_, voicesAtAnchor_ * kNanosPerSecond, Gf1::kMasterRate);
}

void Gf1Synth::renderUpTo(Nanos now) {
  renderFrames(now);
  // The card calls in before a write: look again once the write has landed.
  if (!tickArmed_) armTick(now);
}

void Gf1Synth::renderFrames(Nanos now) {
  // A new voice count (written since the last call) sets the pace from the
  // next sample on.
  if (const int voices = card_.activeVoices(); voices != voicesAtAnchor_) {
    anchorTime_ = nextFrameTime();
    anchorIndex_ = rendered_;
    voicesAtAnchor_ = voices;
  }
  while (nextFrameTime() < now) renderFrame();
}

void Gf1Synth::renderFrame() {
  std::int64_t left = 0;
  std::int64_t right = 0;
  if (card_.running()) {
    const bool audible = card_.outputEnabled();
    for (int n = 0; n < voicesAtAnchor_; ++n) {
      Gf1Voice& v = card_.voice(n);
      if (audible) mixVoice(v, left, right);
      advanceVoice(n, v);
      advanceRamp(n, v);
    }
  }
  push(saturate(left), saturate(right));
  ++rendered_;
}

// A stopped voice still sounds the sample it holds at its current volume.
void Gf1Synth::mixVoice(const Gf1Voice& v, std::int64_t& left, std::int64_t& right) const {
  const std::int32_t gain = volumeGains()[(v.volume >> 4) & kMaxVolume];
  if (gain == 0) return;
  const std::int64_t level = (std::int64_t{sampleAt(v)} * gain) >> kUnityShift;
  const PanGain& pan = panGains()[v.pan & 0x0F];
  left += (level * pan.left) >> kUnityShift;
  right += (level * pan.right) >> kUnityShift;
}

// The sample at the current address, interpolated toward the next one by the
// fraction. 8-bit data are signed bytes; 16-bit data are signed little-endian
// words addressed by sample index within their 256 KB bank, never leaving it.
std::int32_t Gf1Synth::sampleAt(const Gf1Voice& v) const {
  const std::span<const std::uint8_t> dram = std::as_const(card_).dram();
  const std::uint32_t a = Gf1Voice::byteAddress(v.current);
  const std::int32_t fraction = static_cast<std::int32_t>(v.current & 0x1FF);
  std::int32_t s0 = 0;
  std::int32_t s1 = 0;
  if (v.control & kWide) {
    auto word = [&](std::uint32_t index) {
      const std::uint32_t b = (index & 0xC0000) | ((index & 0x1FFFF) << 1);
      return static_cast<std::int16_t>(dram[b] | (dram[b + 1] << 8));
    };
    s0 = word(a);
    s1 = word((a & 0xC0000) | ((a + 1) & 0x1FFFF));
  } else {
    s0 = static_cast<std::int8_t>(dram[a]) * 256;
    s1 = static_cast<std::int8_t>(dram[(a + 1) & (Gf1::kDramSize - 1)]) * 256;
  }
  return s0 + (s1 - s0) * fraction / (1 << kFractionBits);
}

// Steps the current address by frequency / 1024 samples (the register's bits
// 15-1 are the step in 1/512, the address fraction's unit).
void Gf1Synth::advanceVoice(int n, Gf1Voice& v) {
  if (v.control & kStopped) return;
  const std::int64_t step = v.frequency >> 1;
  const std::int64_t start = v.start & kAddressMask;
  const std::int64_t end = v.end & kAddressMask;
  std::int64_t pos = v.current & kAddressMask;
  bool hit = false;
  if (!(v.control & kBackwards)) {
    pos += step;
    if (pos >= end) {
      hit = true;
      const Bounce b = crossBound(pos - end, end, start, +1, v.control);
      pos = b.value;
      if (b.turned) v.control |= kBackwards;
      if (b.stopped) v.control |= kStopped;
    }
  } else {
    pos -= step;
    if (pos <= start) {
      hit = true;
      const Bounce b = crossBound(start - pos, start, end, -1, v.control);
      pos = b.value;
      if (b.turned) v.control &= static_cast<std::uint8_t>(~kBackwards);
      if (b.stopped) v.control |= kStopped;
    }
  }
  // A loop shorter than one step cannot carry the whole overshoot.
  if (start <= end) pos = std::clamp(pos, start, end);
  v.current = static_cast<std::uint32_t>(pos & kAddressMask);
  if (hit && (v.control & kIrqAtEnd)) card_.raiseVoiceIrq(n, true, false);
}

// The ramp adds or takes its step (rate bits 5-0) every 1, 8, 64 or 512
// output samples (bits 7-6), between the bounds in 07h and 08h (their top 8
// bits of the 12-bit volume).
void Gf1Synth::advanceRamp(int n, Gf1Voice& v) {
  if (v.volumeControl & kStopped) return;
  const int every = 1 << (3 * (v.rampRate >> 6));
  if (rendered_ % every != 0) return;
  const std::int64_t step = v.rampRate & 0x3F;
  const std::int64_t low = std::int64_t{v.rampStart} << 4;
  const std::int64_t high = std::int64_t{v.rampEnd} << 4;
  std::int64_t volume = v.volume >> 4;
  bool hit = false;
  if (!(v.volumeControl & kBackwards)) {
    volume += step;
    if (volume >= high) {
      hit = true;
      const Bounce b = crossBound(volume - high, high, low, +1, v.volumeControl);
      volume = b.value;
      if (b.turned) v.volumeControl |= kBackwards;
      if (b.stopped) v.volumeControl |= kStopped;
    }
  } else {
    volume -= step;
    if (volume <= low) {
      hit = true;
      const Bounce b = crossBound(low - volume, low, high, -1, v.volumeControl);
      volume = b.value;
      if (b.turned) v.volumeControl &= static_cast<std::uint8_t>(~kBackwards);
      if (b.stopped) v.volumeControl |= kStopped;
    }
  }
  volume = std::clamp<std::int64_t>(volume, 0, kMaxVolume);
  v.volume = static_cast<std::uint16_t>(volume << 4);
  if (hit && (v.volumeControl & kIrqAtEnd)) card_.raiseVoiceIrq(n, false, true);
}

void Gf1Synth::push(std::int16_t left, std::int16_t right) {
  const std::size_t capacity = ring_.size() / 2;
  if (size_ == capacity) {  // full: the oldest frame goes
    head_ = (head_ + 1) % capacity;
    --size_;
    ++dropped_;
  }
  const std::size_t at = (head_ + size_) % capacity;
  ring_[2 * at] = left;
  ring_[2 * at + 1] = right;
  ++size_;
}

void Gf1Synth::drain(std::vector<std::int16_t>& out) {
  std::lock_guard lock(m_.deviceLock());
  renderUpTo(m_.now());
  const std::size_t capacity = ring_.size() / 2;
  out.reserve(out.size() + 2 * size_);
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t at = (head_ + i) % capacity;
    out.push_back(ring_[2 * at]);
    out.push_back(ring_[2 * at + 1]);
  }
  head_ = 0;
  size_ = 0;
}

void Gf1Synth::setCapacity(std::size_t frames) {
  std::lock_guard lock(m_.deviceLock());
  std::vector<std::int16_t> held;
  const std::size_t capacity = ring_.size() / 2;
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t at = (head_ + i) % capacity;
    held.push_back(ring_[2 * at]);
    held.push_back(ring_[2 * at + 1]);
  }
  ring_.assign(std::max<std::size_t>(frames, 1) * 2, 0);
  head_ = 0;
  size_ = 0;
  for (std::size_t i = 0; i < held.size(); i += 2) push(held[i], held[i + 1]);
}

// A voice whose end or ramp bound raises an interrupt needs playback kept up
// to date even while the program touches no port.
bool Gf1Synth::waitsForIrq() const {
  if (!card_.running()) return false;
  for (int n = 0; n < voicesAtAnchor_; ++n) {
    const Gf1Voice& v = card_.voice(n);
    if (!(v.control & kStopped) && (v.control & kIrqAtEnd)) return true;
    if (!(v.volumeControl & kStopped) && (v.volumeControl & kIrqAtEnd)) return true;
  }
  return false;
}

void Gf1Synth::armTick(Nanos when) {
  tickArmed_ = true;
  tick_ = m_.schedule(when, [this] {
    tickArmed_ = false;
    renderFrames(m_.now());
    if (waitsForIrq()) armTick(m_.now() + kIrqTick);
  });
}

}  // namespace zv
