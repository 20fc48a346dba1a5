#pragma once
// A running card with its output on, programmed through its ports, and the
// output sample clock of a card that has kept its voice count since power-up.
#include <cstdint>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_port_driver.h"
#include "platform/gf1/gf1_synth.h"

namespace zv::testing {

struct Gf1SynthRig : Gf1PortDriver {
  static constexpr std::uint16_t kBase = 0x240;
  int voices = 14;

  Gf1SynthRig() : Gf1PortDriver(kBase) {
    write8(0x4C, 0x03);   // run, DAC on
    m.out8(kBase, 0x01);  // line in off, output on
  }
  // Machine time of output sample n.
  Nanos frameTime(std::int64_t n) const { return mulDiv(n, voices * kNanosPerSecond, Gf1::kMasterRate); }
  // A 20.9 fixed-point address into a high/low register pair.
  void address(std::uint8_t highReg, std::uint32_t fixed) {
    write16(highReg, static_cast<std::uint16_t>(fixed >> 16));
    write16(static_cast<std::uint8_t>(highReg + 1), static_cast<std::uint16_t>(fixed));
  }
  std::uint32_t current() { return (std::uint32_t{read16(0x8A)} << 16) | read16(0x8B); }
  // The selected voice's 12-bit volume.
  int volume() { return read16(0x89) >> 4; }
  // Voice 0 playing from sample start to end; the control write starts it.
  void play(std::uint32_t start, std::uint32_t end, std::uint16_t frequency, std::uint8_t control,
            std::uint16_t volume = 4095, std::uint8_t pan = 0) {
    voice(0);
    write16(0x01, frequency);
    address(0x02, start << 9);
    address(0x04, end << 9);
    address(0x0A, start << 9);
    write16(0x09, static_cast<std::uint16_t>(volume << 4));
    write8(0x0C, pan);
    write8(0x00, control);
  }
  // A ramp on the selected voice from volume between the bounds 07h and 08h
  // (top 8 bits); the control write starts it.
  void ramp(int from, std::uint8_t low, std::uint8_t high, std::uint8_t rate, std::uint8_t control) {
    write16(0x09, static_cast<std::uint16_t>(from << 4));
    write8(0x07, low);
    write8(0x08, high);
    write8(0x06, rate);
    write8(0x0D, control);
  }
  // Runs the clock to output sample n (from power-up) and returns the frames made since the last call.
  std::vector<std::int16_t> runTo(std::int64_t n) {
    m.waitUntil(frameTime(n));
    std::vector<std::int16_t> out;
    gf1.synth().drain(out);
    return out;
  }
  std::vector<int> left(std::int64_t n) {
    std::vector<int> l;
    auto frames = runTo(n);
    for (std::size_t i = 0; i < frames.size(); i += 2) l.push_back(frames[i]);
    return l;
  }
};

}  // namespace zv::testing
