#pragma once
// Basic types of the emulated PC: time, far addresses and the register set
// that BIOS and DOS services take and return.
#include <cstdint>

namespace zv {

// Machine time in nanoseconds since the machine was made.
using Nanos = std::int64_t;
constexpr Nanos kNanosPerSecond = 1'000'000'000;

// a x b / c without overflow of the product (times and sample counts).
constexpr std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  __extension__ using Wide = __int128;
  return static_cast<std::int64_t>(static_cast<Wide>(a) * b / c);
}

// A real-mode segment:offset address.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  // The 20-bit physical address (the address line A20 is off: it wraps at 1 MB).
  constexpr std::uint32_t linear() const {
    return ((std::uint32_t{segment} << 4) + offset) & 0xFFFFFu;
  }
  constexpr bool isNull() const { return segment == 0 && offset == 0; }
  constexpr bool operator==(const FarPtr&) const = default;
  // The far pointer as the interrupt vector table stores it: offset low, segment high.
  constexpr std::uint32_t packed() const { return (std::uint32_t{segment} << 16) | offset; }
  static constexpr FarPtr fromPacked(std::uint32_t v) {
    return FarPtr{static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
  }
  // The normalised far pointer of a physical address (offset 0..15).
  static constexpr FarPtr fromLinear(std::uint32_t a) {
    return FarPtr{static_cast<std::uint16_t>(a >> 4), static_cast<std::uint16_t>(a & 0xF)};
  }
};

// The registers a service call passes in and gets back (INT n).
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint16_t si = 0, di = 0, bp = 0;
  std::uint16_t ds = 0, es = 0;
  bool carry = false;  // CF: set by DOS on failure
  bool zero = false;   // ZF: clear when a key is pending (INT 16h, AH=01h)

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
  void setAl(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void setAh(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void setAx(std::uint8_t high, std::uint8_t low) { ax = static_cast<std::uint16_t>((high << 8) | low); }
};

}  // namespace zv
