// The GF1 register file behind the register select port: the voice registers
// of the selected voice (written at 00h-0Dh, read at 80h-8Dh) and the global
// registers (read back under their own index).
//
// Every register is 16 bits wide on the data port: an 8-bit register sits in
// the high byte, so it is written through +105h or as the high byte of a word
// at +104h, and read through +105h.
#include "platform/gf1/gf1.h"

#include <array>
#include <bit>

namespace zv {

namespace {

enum Reg : std::uint8_t {
  kVoiceControl = 0x00,
  kFrequency = 0x01,
  kStartHigh = 0x02,
  kStartLow = 0x03,
  kEndHigh = 0x04,
  kEndLow = 0x05,
  kRampRate = 0x06,
  kRampStart = 0x07,
  kRampEnd = 0x08,
  kVolume = 0x09,
  kCurrentHigh = 0x0A,
  kCurrentLow = 0x0B,
  kPan = 0x0C,
  kVolumeControl = 0x0D,
  kActiveVoices = 0x0E,
  kVoiceIrqSource = 0x0F,  // read only, at 8Fh
  kReadVoice = 0x80,       // a voice register's read index: its index OR 80h
  kDmaControl = 0x41,
  kDmaAddress = 0x42,
  kDramLow = 0x43,
  kDramHigh = 0x44,
  kTimerControl = 0x45,
  kTimer1Count = 0x46,
  kTimer2Count = 0x47,
  kSamplingRate = 0x48,
  kSamplingControl = 0x49,
  kReset = 0x4C,
};

// 20.9 fixed-point address halves: the high register holds bits 28-16 in its
// bits 12-0, the low register bits 15-0.
void setHigh(std::uint32_t& a, std::uint16_t v) { a = (a & 0xFFFFu) | (std::uint32_t{v & 0x1FFFu} << 16); }
void setLow(std::uint32_t& a, std::uint16_t v) { a = (a & ~0xFFFFu) | v; }
std::uint16_t high(std::uint32_t a) { return static_cast<std::uint16_t>((a >> 16) & 0x1FFF); }
std::uint16_t low(std::uint32_t a) { return static_cast<std::uint16_t>(a); }
std::uint16_t inHighByte(std::uint8_t v) { return static_cast<std::uint16_t>(v << 8); }

// The registers that take the whole word (by index without bit 7); the
// others take the word's high byte.
constexpr std::array<bool, 0x80> kWide = [] {
  std::array<bool, 0x80> wide{};
  for (const Reg r : {kFrequency, kStartHigh, kStartLow, kEndHigh, kEndLow, kVolume, kCurrentHigh, kCurrentLow,
                      kDmaAddress, kDramLow}) {
    wide[r] = true;
  }
  return wide;
}();

}  // namespace

void Gf1::writeRegister(std::uint8_t reg, std::uint16_t value) {
  // The voice registers of a running chip: the program's busiest writes.
  if (reg < kActiveVoices && running()) {
    renderUpTo(m_.now());
    writeVoice(voices_[voiceSelect_], reg, kWide[reg] ? value : static_cast<std::uint16_t>(value >> 8));
    return;
  }
  writeGlobalRegister(reg, value);
}

// Kept apart, so that the voice registers' path stays short.
[[gnu::noinline]] void Gf1::writeGlobalRegister(std::uint8_t reg, std::uint16_t value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(kWide[reg & 0x7F] ? value : value >> 8);
  if (reg == kReset) return writeReset(byte);
  if (!running()) return;  // a chip held in reset takes nothing but the reset register
  switch (reg) {
    case kActiveVoices:
      renderUpTo(m_.now());
      activeVoicesReg_ = byte;
      return;
    case kDmaControl:
      writeDmaControl(byte);
      return;
    case kDmaAddress:
      dmaAddress_ = value;
      return;
    case kDramLow:
      dramLow_ = value;
      return;
    case kDramHigh:
      dramHigh_ = byte;
      return;
    case kTimerControl:
      writeTimerControl(byte);
      return;
    case kTimer1Count:
      timers_[0].count = byte;
      return;
    case kTimer2Count:
      timers_[1].count = byte;
      return;
    case kSamplingRate:
      samplingRate_ = byte;
      return;
    case kSamplingControl:  // recording is not modelled: the value is only kept
      samplingControl_ = byte;
      return;
    default:  // read-only or unused indexes (80h-8Fh among them)
      return;
  }
}

void Gf1::writeVoice(Gf1Voice& v, std::uint8_t reg, std::uint16_t value) {
  const std::uint8_t byte = static_cast<std::uint8_t>(value);
  switch (reg) {
    case kVoiceControl:
      // Bit 7 reports a pending interrupt and is not written; the stop bit
      // stops the voice, which then reads as stopped.
      v.control = static_cast<std::uint8_t>((byte & 0x7F) | ((byte & 0x02) ? 0x01 : 0));
      return;
    case kFrequency:
      v.frequency = value;
      return;
    case kStartHigh:
      return setHigh(v.start, value);
    case kStartLow:
      return setLow(v.start, value);
    case kEndHigh:
      return setHigh(v.end, value);
    case kEndLow:
      return setLow(v.end, value);
    case kRampRate:
      v.rampRate = byte;
      return;
    case kRampStart:
      v.rampStart = byte;
      return;
    case kRampEnd:
      v.rampEnd = byte;
      return;
    case kVolume:
      v.volume = static_cast<std::uint16_t>(value & 0xFFF0);  // 12 bits in 15-4
      return;
    case kCurrentHigh:
      return setHigh(v.current, value);
    case kCurrentLow:
      return setLow(v.current, value);
    case kPan:
      v.pan = byte & 0x0F;
      return;
    case kVolumeControl:
      // The ramp's interval (every 1, 8, 64 or 512 samples) counts from here.
      v.volumeControl = static_cast<std::uint8_t>((byte & 0x7F) | ((byte & 0x02) ? 0x01 : 0));
      v.rampClock = 0;
      return;
    default:
      return;
  }
}

std::uint16_t Gf1::readRegister(std::uint8_t reg, bool sideEffects) {
  if (reg >= kReadVoice && reg < kReadVoice + kActiveVoices) {
    renderUpTo(m_.now());
    return readVoice(voiceSelect_, reg & 0x0F);
  }
  switch (reg) {
    case kReadVoice | kActiveVoices:
      return inHighByte(activeVoicesReg_);
    case kReadVoice | kVoiceIrqSource:
      // No rendering first: the voice engine raises each voice interrupt by
      // an event at the sample where it comes, so the pending bits are
      // current whenever the program runs.
      if (!sideEffects) return 0;
      return inHighByte(takeVoiceIrq());
    case kDmaControl:
      return inHighByte(readDmaControl(sideEffects));
    case kDmaAddress:
      return dmaAddress_;
    case kDramLow:
      return dramLow_;
    case kDramHigh:
      return inHighByte(dramHigh_);
    case kTimerControl:
      return inHighByte(timerControl_);
    case kSamplingControl:  // bit 6 would be a pending recording interrupt: never here
      return inHighByte(static_cast<std::uint8_t>(samplingControl_ & ~0x40));
    case kReset:
      return inHighByte(reset_);
    default:  // write-only and unused registers read as 0
      return 0;
  }
}

std::uint16_t Gf1::readVoice(int n, std::uint8_t reg) const {
  const Gf1Voice& v = voices_[n & 31];
  const std::uint32_t bit = 1u << (n & 31);
  switch (reg) {
    case kVoiceControl:
      return inHighByte(static_cast<std::uint8_t>(v.control | ((waveIrqs_ & bit) ? 0x80 : 0)));
    case kFrequency:
      return v.frequency;
    case kStartHigh:
      return high(v.start);
    case kStartLow:
      return low(v.start);
    case kEndHigh:
      return high(v.end);
    case kEndLow:
      return low(v.end);
    case kRampRate:
      return inHighByte(v.rampRate);
    case kRampStart:
      return inHighByte(v.rampStart);
    case kRampEnd:
      return inHighByte(v.rampEnd);
    case kVolume:
      return v.volume;
    case kCurrentHigh:
      return high(v.current);
    case kCurrentLow:
      return low(v.current);
    case kPan:
      return inHighByte(v.pan);
    case kVolumeControl:
      return inHighByte(static_cast<std::uint8_t>(v.volumeControl | ((rampIrqs_ & bit) ? 0x80 : 0)));
    default:
      return 0;
  }
}

// Register 8Fh: the lowest voice with an interrupt pending, bits 4-0 its
// number, bit 7 clear for its end-of-sample and bit 6 clear for its
// end-of-ramp interrupt (bit 5 always set). Reading it clears that voice's
// interrupts; with none pending it reads E0h.
std::uint8_t Gf1::takeVoiceIrq() {
  const std::uint32_t pending = waveIrqs_ | rampIrqs_;
  if (pending == 0) return 0xE0;
  const int n = std::countr_zero(pending);
  const std::uint32_t bit = 1u << n;
  const auto value = static_cast<std::uint8_t>(0x20 | n | ((waveIrqs_ & bit) ? 0 : 0x80) | ((rampIrqs_ & bit) ? 0 : 0x40));
  waveIrqs_ &= ~bit;
  rampIrqs_ &= ~bit;
  updateIrqLine();
  return value;
}

// Register 4Ch: bit 0 run (0 holds the chip in reset), bit 1 DAC on, bit 2
// interrupts on. Entering reset puts the chip into its power-up state; the
// DRAM and the board's latches and mix control keep theirs.
void Gf1::writeReset(std::uint8_t v) {
  renderUpTo(m_.now());
  if (!(v & kResetRun)) resetChip();
  reset_ = v;
  updateIrqLine();
  serviceDma();
}

void Gf1::resetChip() {
  voices_.fill(Gf1Voice{});
  waveIrqs_ = 0;
  rampIrqs_ = 0;
  activeVoicesReg_ = 0xCD;  // 14 voices
  dmaControl_ = 0;
  dmaAddress_ = 0;
  dramLow_ = 0;
  dramHigh_ = 0;
  dmaRequest_ = false;
  dmaIrq_ = false;
  samplingRate_ = 0;
  samplingControl_ = 0;
  timerControl_ = 0;
  timerMask_ = 0;
  for (int n = 0; n < 2; ++n) {
    stopTimer(n);
    timers_[n].count = 0;
    timers_[n].expired = false;
    timers_[n].pending = false;
  }
}

}  // namespace zv
