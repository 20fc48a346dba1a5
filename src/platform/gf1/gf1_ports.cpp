// The card's ports: the board registers at 2X0h-2XFh (mix control, IRQ
// status, the timer pair, the IRQ/DMA latch, register control) and the GF1's
// own at 3X2h-3X7h (voice select, register select, data, DRAM byte).
#include <mutex>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"

namespace zv {

namespace {

// Offsets from the base port.
enum Port : std::uint16_t {
  kMixControl = 0x000,
  kIrqStatus = 0x006,
  kTimerIndex = 0x008,  // write: timer register index; read: timer status
  kTimerData = 0x009,
  kLatch = 0x00B,
  kRegisterControl = 0x00F,
  kVoiceSelect = 0x102,
  kRegisterSelect = 0x103,
  kDataLow = 0x104,
  kDataHigh = 0x105,
  kDram = 0x107,
};

constexpr std::uint8_t kMixLatchesOn = 0x08;
constexpr std::uint8_t kMixSelectIrqLatch = 0x40;
constexpr std::uint8_t kMixOutputOff = 0x02;

// Latch codes 1..7 and the PC IRQ they select (the card's IRQ 2 is line 9 on an AT).
constexpr int kIrqOfCode[8] = {-1, 9, 5, 3, 7, 11, 12, 15};
// DMA latch codes 1..5; 6 and 7 select nothing.
constexpr int kDmaOfCode[8] = {-1, 1, 3, 5, 6, 7, -1, -1};

}  // namespace

Gf1::Gf1(Machine& machine, Dma& dma, std::uint16_t basePort)
    : m_(machine), dma_(dma), dram_(kDramSize) {
  resetChip();
  synth_ = std::make_unique<Gf1Synth>(m_, *this);
  // A transfer the card asked for starts as soon as the program opens the channel.
  for (int c = 0; c < Dma::kChannels; ++c) {
    dma_.attach(c, [this, c] {
      if (c == dmaChannel()) serviceDma();
    });
  }
  configure(basePort);
}

Gf1::~Gf1() {
  synth_.reset();  // it unhooks itself from the card
  for (int c = 0; c < Dma::kChannels; ++c) dma_.detach(c);
  for (int n = 0; n < 2; ++n) m_.cancel(timers_[n].event);
  unmapPorts();
}

void Gf1::configure(std::uint16_t basePort) {
  std::lock_guard lock(m_.deviceLock());
  unmapPorts();
  base_ = basePort;
  mapPorts();
}

void Gf1::mapPorts() {
  if (base_ == 0) return;
  PortBus& bus = m_.portBus();
  // Plain functions on the card: the register interface is the program's
  // busiest path to the hardware.
  PortBus::Handlers h{this};
  h.in8 = [](void* d, std::uint16_t p) {
    Gf1& g = *static_cast<Gf1*>(d);
    return g.portIn(static_cast<std::uint16_t>(p - g.base_));
  };
  h.out8 = [](void* d, std::uint16_t p, std::uint8_t v) {
    Gf1& g = *static_cast<Gf1*>(d);
    g.portOut(static_cast<std::uint16_t>(p - g.base_), v);
  };
  bus.map(base_, static_cast<std::uint16_t>(base_ + 0x0F), h);
  // The data port also takes 16-bit accesses: one register write or read.
  h.in16 = [](void* d, std::uint16_t p) -> std::uint16_t {
    Gf1& g = *static_cast<Gf1*>(d);
    const auto offset = static_cast<std::uint16_t>(p - g.base_);
    if (offset == kDataLow) return g.dataIn16();
    return static_cast<std::uint16_t>(g.portIn(offset) | (g.portIn(static_cast<std::uint16_t>(offset + 1)) << 8));
  };
  h.out16 = [](void* d, std::uint16_t p, std::uint16_t v) {
    Gf1& g = *static_cast<Gf1*>(d);
    const auto offset = static_cast<std::uint16_t>(p - g.base_);
    if (offset == kDataLow) return g.dataOut16(v);
    g.portOut(offset, static_cast<std::uint8_t>(v));
    g.portOut(static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(v >> 8));
  };
  bus.map(static_cast<std::uint16_t>(base_ + kVoiceSelect), static_cast<std::uint16_t>(base_ + kDram), h);
  // The register interface's byte writes, each port with its own handler:
  // the player sends most of its accesses through these four.
  auto only = [&](std::uint16_t offset, void (*out8)(void*, std::uint16_t, std::uint8_t),
                  std::uint8_t (*in8)(void*, std::uint16_t) = nullptr) {
    PortBus::Handlers one = h;
    one.out8 = out8;
    if (in8) one.in8 = in8;
    const auto port = static_cast<std::uint16_t>(base_ + offset);
    bus.map(port, port, one);
  };
  only(kVoiceSelect, [](void* d, std::uint16_t, std::uint8_t v) { static_cast<Gf1*>(d)->portOut(kVoiceSelect, v); });
  only(kRegisterSelect,
       [](void* d, std::uint16_t, std::uint8_t v) { static_cast<Gf1*>(d)->portOut(kRegisterSelect, v); });
  PortBus::Handlers data = h;
  data.out8 = [](void* d, std::uint16_t, std::uint8_t v) { static_cast<Gf1*>(d)->portOut(kDataLow, v); };
  data.in16 = [](void* d, std::uint16_t) { return static_cast<Gf1*>(d)->dataIn16(); };
  data.out16 = [](void* d, std::uint16_t, std::uint16_t v) { static_cast<Gf1*>(d)->dataOut16(v); };
  bus.map(static_cast<std::uint16_t>(base_ + kDataLow), static_cast<std::uint16_t>(base_ + kDataLow), data);
  only(
      kDataHigh, [](void* d, std::uint16_t, std::uint8_t v) { static_cast<Gf1*>(d)->portOut(kDataHigh, v); },
      [](void* d, std::uint16_t) { return static_cast<Gf1*>(d)->portIn(kDataHigh); });
  // The board's status reads: the player polls the IRQ status on every
  // interrupt and reads the mix control to wait for the card.
  PortBus::Handlers board{this};
  board.out8 = [](void* d, std::uint16_t, std::uint8_t v) { static_cast<Gf1*>(d)->portOut(kMixControl, v); };
  board.in8 = [](void* d, std::uint16_t) { return static_cast<Gf1*>(d)->portIn(kMixControl); };
  bus.map(base_, base_, board);
  board.out8 = [](void* d, std::uint16_t, std::uint8_t v) { static_cast<Gf1*>(d)->portOut(kIrqStatus, v); };
  board.in8 = [](void* d, std::uint16_t) { return static_cast<Gf1*>(d)->portIn(kIrqStatus); };
  const auto status = static_cast<std::uint16_t>(base_ + kIrqStatus);
  bus.map(status, status, board);
}

void Gf1::unmapPorts() {
  if (base_ == 0) return;
  PortBus& bus = m_.portBus();
  bus.unmap(base_, static_cast<std::uint16_t>(base_ + 0x0F));
  bus.unmap(static_cast<std::uint16_t>(base_ + kVoiceSelect), static_cast<std::uint16_t>(base_ + kDram));
}

std::uint8_t Gf1::portIn(std::uint16_t offset) {
  switch (offset) {
    case kMixControl:  // the board answers with the value last written
      return mix_;
    case kIrqStatus:
      return irqStatus();
    case kTimerIndex:
      return timerStatus();
    case kRegisterControl:
      return registerControl_;
    case kVoiceSelect:
      return voiceSelect_;
    case kRegisterSelect:
      return registerSelect_;
    case kDataLow:
      return static_cast<std::uint8_t>(readRegister(registerSelect_, false));
    case kDataHigh:
      // The high byte ends a read: reading an interrupt register through it
      // clears what it reports.
      return static_cast<std::uint8_t>(readRegister(registerSelect_, true) >> 8);
    case kDram:
      return dramIn();
    default:
      return 0xFF;
  }
}

void Gf1::portOut(std::uint16_t offset, std::uint8_t v) {
  switch (offset) {
    case kMixControl:
      renderUpTo(m_.now());
      mix_ = v;
      updateIrqLine();
      serviceDma();
      return;
    case kTimerIndex:
      timerIndex_ = v;
      return;
    case kTimerData:
      if (timerIndex_ == 0x04) writeTimerData(v);
      return;
    case kLatch:
      writeLatch(v);
      return;
    case kRegisterControl:
      registerControl_ = v;
      return;
    case kVoiceSelect:
      voiceSelect_ = v & 0x1F;
      return;
    case kRegisterSelect:
      registerSelect_ = v;
      return;
    case kDataLow:
      dataLow_ = v;  // waits for the high byte
      return;
    case kDataHigh:
      // An 8-bit register takes the byte; a 16-bit one the byte with the low
      // byte written before it.
      writeRegister(registerSelect_, static_cast<std::uint16_t>((v << 8) | dataLow_));
      return;
    case kDram:
      dramOut(v);
      return;
    default:
      return;
  }
}

std::uint16_t Gf1::dataIn16() { return readRegister(registerSelect_, true); }

void Gf1::dataOut16(std::uint16_t v) {
  dataLow_ = static_cast<std::uint8_t>(v);
  writeRegister(registerSelect_, v);
}

void Gf1::writeLatch(std::uint8_t v) {
  // With register control 0 the port reaches the latches; other register
  // control values route it to the board's further registers, not modelled.
  if (registerControl_ != 0) return;
  if (mix_ & kMixSelectIrqLatch) {
    irqLatch_ = v;
    updateIrqLine();
  } else {
    dmaLatch_ = v;
    serviceDma();
  }
}

int Gf1::irqLine() const { return kIrqOfCode[irqLatch_ & 7]; }

int Gf1::dmaChannel() const { return kDmaOfCode[dmaLatch_ & 7]; }

bool Gf1::outputEnabled() const {
  return (reset_ & (kResetRun | kResetDac)) == (kResetRun | kResetDac) && !(mix_ & kMixOutputOff);
}

std::uint8_t Gf1::irqStatus() const {
  std::uint8_t s = 0;
  if (timers_[0].pending) s |= kStatusTimer1;
  if (timers_[1].pending) s |= kStatusTimer2;
  if (waveIrqs_) s |= kStatusWave;
  if (rampIrqs_) s |= kStatusRamp;
  if (dmaIrq_) s |= kStatusDma;
  return s;
}

// The card drives its line while any source is pending, interrupts are on in
// the reset register and the latches are enabled. The PC's controllers see
// only the rising edge: a source left unacknowledged keeps the line high and
// no further interrupt arrives.
void Gf1::updateIrqLine() {
  const bool pending = (timers_[0].pending || timers_[1].pending || dmaIrq_) || (waveIrqs_ | rampIrqs_) != 0;
  const int line = irqLine();
  const bool high = pending && (reset_ & kResetIrq) && (mix_ & kMixLatchesOn) && line >= 0;
  if (high && !lineHigh_) m_.raiseIrq(line);
  lineHigh_ = high;
}

void Gf1::raiseVoiceIrq(int voice, bool wave, bool ramp) {
  const std::uint32_t bit = 1u << (voice & 31);
  if (wave) waveIrqs_ |= bit;
  if (ramp) rampIrqs_ |= bit;
  updateIrqLine();
}

}  // namespace zv
