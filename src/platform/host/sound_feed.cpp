#include "platform/host/sound_feed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gf1/gf1.h"
#include "platform/machine.h"

namespace zv::host {

namespace {

// More than this beyond the latency and the device jumps back to it.
constexpr int kExcessMs = 150;
// The ring holds a second and more: enough for any delay the device keeps.
constexpr int kRingMs = 1000;
// The pace follows the ring's level, by at most this much either way: far
// beyond any crystal's error, and still no change a listener hears (the
// device plays the frames at its own rate whatever the pace).
constexpr double kMaxPace = 0.02;
// The level is smoothed over about this long: the device takes its frames in
// bursts (a buffer at a time), the machine gives them in slices.
constexpr double kLevelSeconds = 0.25;
// Pace per second of level above or below the latency, and per second of
// that summed over a second of time: the sum settles at the device's own
// pace with the level back at the latency.
constexpr double kProportional = 2;
constexpr double kIntegral = 0.5;
// A wake this much of a callback's period late is a host that is loaded:
// on a quiet one the wakes come within a millisecond or two.
constexpr double kLateWake = 0.25;
// After this long with no late wake and no underrun the host is quiet again.
constexpr std::int64_t kCalmNs = 30'000'000'000;
// The device starts with the longer latency, as on a loaded host: the first
// wakes may well be late (the program has only just started, its pages and
// caches cold), and a wake seen late can not save the sound already lost.
// This long calm and it is the short one.
constexpr std::int64_t kStartCalmNs = 3'000'000'000;

}  // namespace

SoundFeed::SoundFeed(Machine& machine, Gf1& card, int deviceRate)
    : machine_(machine),
      card_(card),
      rate_(deviceRate),
      excess_(static_cast<std::size_t>(deviceRate) * kExcessMs / 1000),
      ring_(static_cast<std::size_t>(deviceRate) * kRingMs / 1000 + excess_),
      resampler_(deviceRate) {}

SoundFeed::~SoundFeed() { stop(); }

void SoundFeed::start() {
  if (started_) return;
  // What the card made before is not for the device.
  stream_.emplace(card_);
  started_ = true;
  pumpedAt_ = machine_.now();
  following_ = false;
  summed_ = 0;
  plannedWake_ = 0;
  lateAt_ = machine_.hostTime() - kCalmNs + kStartCalmNs;
  loaded_.store(true);
  machine_.setPace(1.0);
  sounded_.store(false);
  ranDry_.store(false);
  live_.store(true);
  machine_.setSliceHook([this] { pump(); });
}

void SoundFeed::stop() {
  if (!started_) return;
  machine_.setSliceHook({});
  machine_.setSlice(Machine::kSlice);
  live_.store(false);
  started_ = false;
}

void SoundFeed::pump() {
  if (!started_) return;
  stream_->take(frames_, runs_);
  out_.clear();
  resampler_.processRuns(frames_, runs_, out_);
  const std::size_t count = out_.size() / 2;
  if (!sounded_.load(std::memory_order_relaxed) &&
      std::any_of(out_.begin(), out_.end(), [](std::int16_t v) { return v != 0; }))
    sounded_.store(true, std::memory_order_release);
  // The device ran dry and the machine makes sound again: a gap was heard.
  // A program that has ended makes no more, and its last frames' end is none.
  if (count > 0 && ranDry_.exchange(false, std::memory_order_acq_rel)) {
    ++underruns_;
    lateAt_ = machine_.hostTime();
  }
  const std::size_t written = ring_.write(out_.data(), count);
  if (written < count) dropped_ += static_cast<std::int64_t>(count - written);
  pumpedAt_ = machine_.now();
  watchLoad();
  follow();
  endSlicesBetweenCalls();
}

std::size_t SoundFeed::latency(std::size_t callFrames, bool loaded) const {
  if (callFrames == 0) return static_cast<std::size_t>(rate_) * kLatencyMs / 1000;
  return static_cast<std::size_t>(std::lround(static_cast<double>(callFrames) *
                                              (loaded ? kLoadedLatencyCalls : kLatencyCalls)));
}

// A wake that comes late (or a ring that ran dry) takes the longer latency:
// the machine leaps on by the difference, so its frames of that length are
// in the ring at once. Calm for long enough, the latency is the short one
// again, and the pace lets the ring run down to it.
void SoundFeed::watchLoad() {
  const std::int64_t host = machine_.hostTime();
  const std::size_t frames = callFrames_.load(std::memory_order_relaxed);
  if (plannedWake_ != 0 && frames != 0 && following_ &&
      static_cast<double>(host - plannedWake_) > kLateWake * static_cast<double>(frames) * 1e9 / rate_)
    lateAt_ = host;
  plannedWake_ = 0;
  const bool loaded = loaded_.load(std::memory_order_relaxed);
  if (!loaded && host - lateAt_ < kCalmNs && playing_.load(std::memory_order_acquire)) {
    const std::size_t more = latency(frames, true) - latency(frames, false);
    loaded_.store(true, std::memory_order_relaxed);
    machine_.leap(static_cast<Nanos>(static_cast<double>(more) * 1e9 / rate_ * machine_.pace()));
    level_ += static_cast<double>(more);
  } else if (loaded && host - lateAt_ >= kCalmNs) {
    loaded_.store(false, std::memory_order_relaxed);
  }
}

// The slices run from half-way between two callbacks to half-way between
// the next two: a wake there fills the ring a slice ahead, and the device
// takes those frames half a period later. Either thread may be late or
// early by up to half a period and the order of the two stays the same, as
// it would not with a wake just after each callback. A slice spans the
// callbacks nearest to the machine's own slice.
void SoundFeed::endSlicesBetweenCalls() {
  const std::int64_t called = calledAt_.load(std::memory_order_acquire);
  const std::size_t frames = callFrames_.load(std::memory_order_relaxed);
  if (called == 0 || frames == 0) return;
  const double period = static_cast<double>(frames) * 1e9 / rate_;
  const double length = std::max(1.0, std::round(static_cast<double>(Machine::kSlice) / period)) * period;
  const double pace = machine_.pace();
  // The machine wakes next where its clock stands now, in the host's time.
  const double wake =
      static_cast<double>(machine_.hostTime()) + static_cast<double>(machine_.aheadOfHost()) / pace;
  // The wake after it: half-way between two callbacks, about a slice's
  // length later.
  const double calls = std::round((wake + length - period / 2 - static_cast<double>(called)) / period);
  const double next = static_cast<double>(called) + (calls + 0.5) * period;
  machine_.setSlice(static_cast<Nanos>((next - wake) * pace));
  plannedWake_ = static_cast<std::int64_t>(wake);
}

std::int64_t SoundFeed::soundDelay(std::size_t bufferFrames) const {
  if (!started_) return 0;
  // The frames made since the last pump come after what the ring holds,
  // whose first frame the device's next callback takes.
  const double sinceLastPump = static_cast<double>(machine_.now() - pumpedAt_) / machine_.pace();
  const double held = static_cast<double>(ring_.size()) * 1e9 / rate_;
  double untilCall = static_cast<double>(bufferFrames) * 1e9 / rate_ / 2;
  const std::int64_t called = calledAt_.load(std::memory_order_acquire);
  const std::size_t frames = callFrames_.load(std::memory_order_relaxed);
  if (called != 0 && frames != 0) {
    const double period = static_cast<double>(frames) * 1e9 / rate_;
    const double since = std::max(0.0, static_cast<double>(machine_.hostTime() - called));
    untilCall = period - std::fmod(since, period);
  }
  return static_cast<std::int64_t>(sinceLastPump + held + untilCall);
}

// A level above the latency slows the machine down, one below speeds it up;
// the summed error holds the pace where the device's crystal is.
void SoundFeed::follow() {
  const std::int64_t now = machine_.now();
  if (!playing_.load(std::memory_order_acquire)) {
    // Until the device plays, the level only tells how far the ring has filled.
    following_ = false;
    return;
  }
  const double level = static_cast<double>(ring_.size());
  if (!following_) {
    following_ = true;
    level_ = level;
    lastLook_ = now;
    return;
  }
  const double dt = std::min(static_cast<double>(now - lastLook_) / 1e9, 0.1);
  lastLook_ = now;
  if (dt <= 0) return;
  level_ += std::min(1.0, dt / kLevelSeconds) * (level - level_);
  const double target = static_cast<double>(latency(callFrames_.load(std::memory_order_relaxed), loaded_.load()));
  const double error = (level_ - target) / rate_;  // seconds
  summed_ = std::clamp(summed_ + error * dt, -kMaxPace / kIntegral, kMaxPace / kIntegral);
  machine_.setPace(std::clamp(1.0 - kProportional * error - kIntegral * summed_, 1.0 - kMaxPace, 1.0 + kMaxPace));
}

void SoundFeed::fill(std::int16_t* out, std::size_t frames) {
  callFrames_.store(frames, std::memory_order_relaxed);
  calledAt_.store(machine_.hostTime(), std::memory_order_release);
  std::size_t held = ring_.size();
  const std::size_t latency = this->latency(frames, loaded_.load(std::memory_order_relaxed));
  if (!primed_) {
    // The machine fills the ring half a period after a callback, so what
    // this one leaves must last until then: the device starts with the
    // latency in the ring, and what is more of silence at its head it skips.
    if (held < latency) {
      std::memset(out, 0, frames * 4);
      return;
    }
    held -= ring_.skipSilence(held - latency);
    primed_ = true;
    playing_.store(true, std::memory_order_release);
  }
  if (held > latency + excess_) {
    dropped_ += static_cast<std::int64_t>(ring_.skip(held - latency));
    held = latency;
  }
  const std::size_t got = ring_.read(out, std::min(held, frames));
  if (got < frames) {
    std::memset(out + 2 * got, 0, (frames - got) * 4);
    // Short while the machine follows the host's clock: it is late, made
    // no frames since the last call or not enough (the host held its thread
    // up), or its program has ended, which the next frames tell apart. A
    // machine that has stopped, or has left real time, is idle; one that has
    // made nothing but silence yet (a program loading its song) leaves no
    // gap to be heard.
    if (live_.load() && machine_.followsHostClock() && sounded_.load(std::memory_order_acquire))
      ranDry_.store(true, std::memory_order_release);
    primed_ = false;
    playing_.store(false, std::memory_order_release);
  }
}

}  // namespace zv::host
