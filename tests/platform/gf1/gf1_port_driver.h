#pragma once
// A machine with the DMA controllers and a GF1 card, driven through the
// card's ports as a program drives it: register select at +103h, voice select
// at +102h, data at +104h (16 bits) and +105h (8 bits), DRAM byte at +107h.
#include <cstdint>

#include "platform/dma.h"
#include "platform/gf1/gf1.h"
#include "platform/machine.h"

namespace zv::testing {

struct Gf1PortDriver {
  explicit Gf1PortDriver(std::uint16_t basePort, TimeMode mode = TimeMode::Virtual) : base(basePort), m(mode) {}

  const std::uint16_t base;
  Machine m;
  Dma dma{m};
  Gf1 gf1{m, dma, base};

  void select(std::uint8_t reg) { m.out8(base + 0x103, reg); }
  void voice(std::uint8_t v) { m.out8(base + 0x102, v); }
  void write8(std::uint8_t reg, std::uint8_t v) {
    select(reg);
    m.out8(base + 0x105, v);
  }
  void write16(std::uint8_t reg, std::uint16_t v) {
    select(reg);
    m.out16(base + 0x104, v);
  }
  std::uint8_t read8(std::uint8_t reg) {
    select(reg);
    return m.in8(base + 0x105);
  }
  std::uint16_t read16(std::uint8_t reg) {
    select(reg);
    return m.in16(base + 0x104);
  }
  // The DRAM address registers (43h low 16 bits, 44h bits 16-19), then the byte port.
  void dramAddress(std::uint32_t a) {
    write16(0x43, static_cast<std::uint16_t>(a));
    write8(0x44, static_cast<std::uint8_t>(a >> 16));
  }
  void poke(std::uint32_t a, std::uint8_t v) {
    dramAddress(a);
    m.out8(base + 0x107, v);
  }
  std::uint8_t peek(std::uint32_t a) {
    dramAddress(a);
    return m.in8(base + 0x107);
  }
};

}  // namespace zv::testing
