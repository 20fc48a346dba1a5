#pragma once
// The GF1 synthesiser as the player reaches it: I/O ports at offsets from the
// card's base port, an index/data pair for its registers, and its DRAM one
// byte at a time through the address registers 43h/44h and port +107h.
// This is the driver's side of the ports; the chip that answers them is the
// emulated PC's (platform/gf1, its register file in gf1_register_file.cpp).
#include <cstdint>

#include "platform/machine.h"

namespace zv::player {

// Port offsets from the base port.
namespace gf1port {
constexpr std::uint16_t kMixControl = 0x000;
constexpr std::uint16_t kIrqStatus = 0x006;
constexpr std::uint16_t kTimerCommand = 0x008;
constexpr std::uint16_t kTimerData = 0x009;
constexpr std::uint16_t kLatch = 0x00B;
constexpr std::uint16_t kRegisterControl = 0x00F;
constexpr std::uint16_t kVoiceSelect = 0x102;
constexpr std::uint16_t kRegisterSelect = 0x103;
constexpr std::uint16_t kData16 = 0x104;  // low byte here, high byte at +105h
constexpr std::uint16_t kData8 = 0x105;
constexpr std::uint16_t kDram = 0x107;
}  // namespace gf1port

// Register indices. Voice registers are read back under index OR 80h.
namespace gf1reg {
constexpr std::uint8_t kVoiceControl = 0x00;
constexpr std::uint8_t kFrequency = 0x01;
constexpr std::uint8_t kLoopStartHigh = 0x02;
constexpr std::uint8_t kLoopStartLow = 0x03;
constexpr std::uint8_t kLoopEndHigh = 0x04;
constexpr std::uint8_t kLoopEndLow = 0x05;
constexpr std::uint8_t kRampRate = 0x06;
constexpr std::uint8_t kRampStart = 0x07;
constexpr std::uint8_t kRampEnd = 0x08;
constexpr std::uint8_t kCurrentVolume = 0x09;
constexpr std::uint8_t kCurrentHigh = 0x0A;
constexpr std::uint8_t kCurrentLow = 0x0B;
constexpr std::uint8_t kPan = 0x0C;
constexpr std::uint8_t kRampControl = 0x0D;
constexpr std::uint8_t kActiveVoices = 0x0E;
constexpr std::uint8_t kVoiceIrqSource = 0x0F;  // read only, as 8Fh
constexpr std::uint8_t kDmaControl = 0x41;
constexpr std::uint8_t kDmaStart = 0x42;
constexpr std::uint8_t kDramLow = 0x43;   // address bits 0-15
constexpr std::uint8_t kDramHigh = 0x44;  // address bits 16-19
constexpr std::uint8_t kTimerControl = 0x45;
constexpr std::uint8_t kTimer1Count = 0x46;
constexpr std::uint8_t kSamplingControl = 0x49;
constexpr std::uint8_t kReset = 0x4C;
constexpr std::uint8_t kReadVoice = 0x80;  // OR-ed into a voice register's index to read it
}  // namespace gf1reg

// Values written to the voice control (00h), volume ramp control (0Dh) and
// timer control (45h) registers.
namespace gf1value {
constexpr std::uint8_t kStop = 0x03;           // voice or ramp control: stopped, and stay stopped
constexpr std::uint8_t kData16 = 0x04;         // voice control: 16-bit sample data
constexpr std::uint8_t kLoop = 0x08;           // voice control: loop at the end
constexpr std::uint8_t kBidirectional = 0x10;  // voice control: the loop runs back and forth
constexpr std::uint8_t kRampUp = 0x00;         // ramp control: from the ramp start up to its end
constexpr std::uint8_t kRampDown = 0x40;       // ramp control: from the ramp end down to its start
constexpr std::uint8_t kTimer1Interrupt = 0x04;  // timer control: timer 1 raises the IRQ
}  // namespace gf1value

// The voice control value that starts a voice playing a sample, for the loop
// mode a sample record holds (0 none, 1 forward, 2 bidirectional; a higher
// mode plays as 2) and its width.
constexpr std::uint8_t voiceStartControl(std::uint8_t loopMode, bool data16) {
  std::uint8_t control = 0;
  if (loopMode != 0) control |= gf1value::kLoop;
  if (loopMode >= 2) control |= gf1value::kBidirectional;
  if (data16) control |= gf1value::kData16;
  return control;
}

// Card memory: 1 MB of DRAM in four banks of 256 KB.
constexpr std::uint32_t kCardMemorySize = 0x100000;
constexpr std::uint32_t kCardBankSize = 0x40000;

// 16-bit samples are addressed in words within their bank: the card's 16-bit
// address form of byte address a.
constexpr std::uint32_t cardAddress16(std::uint32_t a) { return (a & 0xC0000u) | ((a & 0x3FFFFu) >> 1); }

// A voice address register pair holds the address as 20.9 fixed point: bits
// 19-7 in the high register's bits 12-0, bits 6-0 in the low register's bits
// 15-9. The address is in the 16-bit form for 16-bit data.
constexpr std::uint16_t voiceAddressHigh(std::uint32_t a, bool data16 = false) {
  if (data16) a = cardAddress16(a);
  return static_cast<std::uint16_t>((a >> 7) & 0x1FFFu);
}
constexpr std::uint16_t voiceAddressLow(std::uint32_t a, bool data16 = false) {
  if (data16) a = cardAddress16(a);
  return static_cast<std::uint16_t>((a & 0x7Fu) << 9);
}

// One card at one base port. A base port of 0 names no card: then every
// write is dropped and every read gives 0, so nothing is ever sent to a port
// the configuration did not name.
class Gf1Registers {
 public:
  Gf1Registers(Machine& machine, std::uint16_t cardPort) : machine_(machine), port_(cardPort) {}

  bool present() const { return port_ != 0; }

  // Plain ports at an offset from the base. These and the register accesses
  // below are the player's busiest path to the card: they stand here, to be
  // inlined into the passes that make them.
  void writePort(std::uint16_t offset, std::uint8_t value) {
    if (present()) machine_.out8(static_cast<std::uint16_t>(port_ + offset), value);
  }
  std::uint8_t readPort(std::uint16_t offset) {
    return present() ? machine_.in8(static_cast<std::uint16_t>(port_ + offset)) : 0;
  }

  void selectVoice(std::uint8_t voice) { writePort(gf1port::kVoiceSelect, voice); }
  void selectRegister(std::uint8_t reg) { writePort(gf1port::kRegisterSelect, reg); }
  // Select reg, then write through the 16-bit data port (+104h) or the high
  // data port (+105h).
  void write16(std::uint8_t reg, std::uint16_t value) {
    if (!present()) return;
    selectRegister(reg);
    machine_.out16(static_cast<std::uint16_t>(port_ + gf1port::kData16), value);
  }
  void write8(std::uint8_t reg, std::uint8_t value) {
    selectRegister(reg);
    writePort(gf1port::kData8, value);
  }
  // Select reg as given, then read. Global registers (41h, 49h) are read
  // under their own index; voice registers through readVoice*.
  std::uint8_t read8(std::uint8_t reg) {
    selectRegister(reg);
    return readPort(gf1port::kData8);
  }
  std::uint16_t read16(std::uint8_t reg) {
    if (!present()) return 0;
    selectRegister(reg);
    return machine_.in16(static_cast<std::uint16_t>(port_ + gf1port::kData16));
  }
  std::uint8_t readVoice8(std::uint8_t reg) { return read8(reg | gf1reg::kReadVoice); }
  std::uint16_t readVoice16(std::uint8_t reg) { return read16(reg | gf1reg::kReadVoice); }

  // Voice select, register select and data write as one unit, with
  // interrupts disabled so the player's handler cannot select another voice
  // or register in between.
  void voiceWrite16(std::uint8_t voice, std::uint8_t reg, std::uint16_t value);
  void voiceWrite8(std::uint8_t voice, std::uint8_t reg, std::uint8_t value);

  // An address register pair of the selected voice (highRegister and the one
  // after it) set to address, in the form voiceAddressHigh/Low give.
  void writeVoiceAddress(std::uint8_t highRegister, std::uint32_t address);
  // Selects voice and stops it and its volume ramp.
  void stopVoice(std::uint8_t voice);

  // Card memory, one byte at a full address (0..FFFFFh).
  void setDramAddress(std::uint32_t address);
  void pokeDram(std::uint32_t address, std::uint8_t value);
  std::uint8_t peekDram(std::uint32_t address);

  // The card needs time after a voice stop or address change (6 reads of the
  // mix control port) and after a reset write (60 reads).
  void delay(int reads);
  static constexpr int kShortDelay = 6;
  static constexpr int kResetDelay = 60;

 private:
  Machine& machine_;
  std::uint16_t port_;
};

}  // namespace zv::player
