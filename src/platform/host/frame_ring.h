#pragma once
// A ring of 16-bit stereo frames between exactly two threads: one writes
// (the machine's), one reads (a sound device's callback). Neither ever waits
// for the other, takes a lock or allocates: each side owns its own position
// and publishes it with one atomic store, and reads the other's with one
// load. The reader may also skip frames; the writer only adds.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace zv::host {

class FrameRing {
 public:
  // Room for at least capacityFrames frames (rounded up to a power of two).
  explicit FrameRing(std::size_t capacityFrames)
      : capacity_(std::bit_ceil(std::max<std::size_t>(capacityFrames, 2))), samples_(2 * capacity_) {}
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;

  std::size_t capacity() const { return capacity_; }
  // Frames held. Exact on either side for what that side did; the other's
  // latest step may not show yet.
  std::size_t size() const {
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read);
  }
  // Frames ever written.
  std::uint64_t written() const { return written_.load(std::memory_order_acquire); }

  // --- the writer: appends up to count frames (interleaved), as many as
  // there is room for; returns how many.
  std::size_t write(const std::int16_t* frames, std::size_t count) {
    const std::uint64_t at = written_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    count = std::min(count, capacity_ - static_cast<std::size_t>(at - read));
    copy(frames, count, [&](std::size_t offset, const std::int16_t* from, std::size_t n) {
      std::memcpy(samples_.data() + 2 * offset, from, 4 * n);
    }, at);
    written_.store(at + count, std::memory_order_release);
    return count;
  }

  // --- the reader: takes up to count frames into out; returns how many.
  std::size_t read(std::int16_t* out, std::size_t count) {
    const std::uint64_t at = read_.load(std::memory_order_relaxed);
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    count = std::min(count, static_cast<std::size_t>(written - at));
    copy(out, count, [&](std::size_t offset, std::int16_t* to, std::size_t n) {
      std::memcpy(to, samples_.data() + 2 * offset, 4 * n);
    }, at);
    read_.store(at + count, std::memory_order_release);
    return count;
  }
  // Drops up to count of the oldest frames unread as long as they are
  // silent (both samples 0); returns how many. The reader's side.
  std::size_t skipSilence(std::size_t count) {
    const std::uint64_t at = read_.load(std::memory_order_relaxed);
    count = std::min(count, static_cast<std::size_t>(written_.load(std::memory_order_acquire) - at));
    std::size_t silent = 0;
    while (silent < count) {
      const auto offset = static_cast<std::size_t>((at + silent) & (capacity_ - 1));
      if (samples_[2 * offset] != 0 || samples_[2 * offset + 1] != 0) break;
      ++silent;
    }
    read_.store(at + silent, std::memory_order_release);
    return silent;
  }
  // Drops up to count of the oldest frames unread; returns how many.
  std::size_t skip(std::size_t count) {
    const std::uint64_t at = read_.load(std::memory_order_relaxed);
    count = std::min(count, static_cast<std::size_t>(written_.load(std::memory_order_acquire) - at));
    read_.store(at + count, std::memory_order_release);
    return count;
  }

 private:
  // Runs move(offset in the ring, pointer on the outside, frames) for the
  // one or two stretches that count frames from position at occupy.
  template <class Pointer, class Move>
  void copy(Pointer outside, std::size_t count, Move move, std::uint64_t at) const {
    const auto offset = static_cast<std::size_t>(at & (capacity_ - 1));
    const std::size_t first = std::min(count, capacity_ - offset);
    if (first > 0) move(offset, outside, first);
    if (count > first) move(0, outside + 2 * first, count - first);
  }

  const std::size_t capacity_;
  std::vector<std::int16_t> samples_;
  // On lines of their own: each is written by one side and read by the other.
  alignas(64) std::atomic<std::uint64_t> written_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
};

}  // namespace zv::host
