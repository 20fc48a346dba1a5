#pragma once
// A GF1 card in a machine running in real time, for the sound device's and
// the sound feed's tests: voice 0 can play a looped 441 Hz sine (at 14
// voices, one sample step per frame of a 100-sample loop).
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/gf1/gf1_port_driver.h"

namespace zv::testing {

struct ToneCard : Gf1PortDriver {
  static constexpr std::uint16_t kBase = 0x240;
  static constexpr int kPeriod = 100;

  ToneCard() : Gf1PortDriver(kBase, TimeMode::RealTime) {}

  void playTone() {
    write8(0x4C, 0x03);
    m.out8(kBase, 0x01);
    for (int i = 0; i < kPeriod; ++i) {
      poke(static_cast<std::uint32_t>(i),
           static_cast<std::uint8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / kPeriod))));
    }
    voice(0);
    write16(0x01, 1024);
    write16(0x02, 0);
    write16(0x03, 0);
    write16(0x04, 0);
    write16(0x05, kPeriod << 9);
    write16(0x0A, 0);
    write16(0x0B, 0);
    write16(0x09, 4095 << 4);
    write8(0x0C, 7);
    write8(0x00, 0x08);
  }
};

}  // namespace zv::testing
