#pragma once
// The emulated machine's first megabyte of memory.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

#include "platform/zeroed_buffer.h"

namespace zv {

class Memory {
 public:
  static constexpr std::uint32_t kSize = 0x100000;

  Memory() : bytes_(kSize) {}

  // Single accesses wrap at 1 MB, as real-mode addresses do with A20 off.
  std::uint8_t read8(std::uint32_t a) const { return bytes_[a & kMask]; }
  void write8(std::uint32_t a, std::uint8_t v) { bytes_[a & kMask] = v; }
  std::uint16_t read16(std::uint32_t a) const {
    return static_cast<std::uint16_t>(read8(a) | (read8(a + 1) << 8));
  }
  void write16(std::uint32_t a, std::uint16_t v) {
    write8(a, static_cast<std::uint8_t>(v));
    write8(a + 1, static_cast<std::uint8_t>(v >> 8));
  }
  std::uint32_t read32(std::uint32_t a) const {
    return read16(a) | (std::uint32_t{read16(a + 2)} << 16);
  }
  void write32(std::uint32_t a, std::uint32_t v) {
    write16(a, static_cast<std::uint16_t>(v));
    write16(a + 2, static_cast<std::uint16_t>(v >> 16));
  }

  // A block of memory. A block that would run past the end of memory is a
  // fault of the caller and is refused, never clipped silently.
  std::span<std::uint8_t> span(std::uint32_t a, std::uint32_t n) {
    check(a, n);
    return {bytes_.data() + a, n};
  }
  std::span<const std::uint8_t> span(std::uint32_t a, std::uint32_t n) const {
    check(a, n);
    return {bytes_.data() + a, n};
  }
  void copyIn(std::uint32_t a, const void* src, std::uint32_t n) {
    if (n) std::memcpy(span(a, n).data(), src, n);
  }
  void copyOut(std::uint32_t a, void* dst, std::uint32_t n) const {
    if (n) std::memcpy(dst, span(a, n).data(), n);
  }

 private:
  static constexpr std::uint32_t kMask = kSize - 1;
  static void check(std::uint32_t a, std::uint32_t n) {
    if (a > kSize || n > kSize - a) throw std::out_of_range("memory block outside the first megabyte");
  }
  ZeroedBuffer<std::uint8_t> bytes_;
};

}  // namespace zv
