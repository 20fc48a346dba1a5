#pragma once
// The keyboard buffer the BIOS keeps: pending keystrokes as (ASCII code, scan
// code) pairs. Extended keys (arrows, function keys) carry ASCII 0. The host
// front ends push keys from any thread; the BIOS takes them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace zv {

struct Key {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
  // As INT 16h returns it in AX.
  std::uint16_t word() const { return static_cast<std::uint16_t>((scan << 8) | ascii); }
  bool operator==(const Key&) const = default;
};

class Keyboard {
 public:
  // The BIOS buffer holds 16 words with one always free: a key typed into a
  // full buffer is lost (the real machine beeps).
  static constexpr std::size_t kCapacity = 15;

  // False when the buffer was full and the key was dropped.
  bool push(Key key);
  std::optional<Key> peek() const;
  std::optional<Key> pop();
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Key> queue_;
};

}  // namespace zv
