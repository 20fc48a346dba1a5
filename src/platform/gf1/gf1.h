#pragma once
// The GF1 wavetable card: 32 voices playing from 1 MB of its own DRAM, two
// timers and one interrupt line, on ports 2X0h-2XFh and 3X2h-3X7h of the base
// port 2X0h. The board's latches decide which PC IRQ line and DMA channel the
// card really uses.
//
// This class keeps the card's register state as the program sets it and
// answers its reads; the voices' synthesis runs on top of it, through
// renderUpTo (called before every change of what the voices would play) and
// the voice records.
//
//   gf1_ports.cpp          port decode, mix control, latches, the interrupt line
//   gf1_register_file.cpp  the register file: voice and global registers, reset
//   gf1_dram.cpp           the DRAM byte port and DMA transfers
//   gf1_timer.cpp          timers 1 and 2
//   gf1_synth.cpp          the voice engine (Gf1Synth): the voices' sound as 16-bit stereo frames
//   gf1_voice_step.h       one voice's address and volume ramp, sample by sample
//   gf1_voice_mix.cpp      one voice's sound, mixed in runs
//   gf1_voice_capture.cpp  each voice's own sound before the mix, when asked for
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/dma.h"
#include "platform/machine.h"
#include "platform/zeroed_buffer.h"

namespace zv {

class Gf1Synth;

// One voice's registers. Addresses are 20.9 fixed point (byte address in
// bits 28-9, fraction in bits 8-0): the high register (02h, 04h, 0Ah) holds
// bits 28-16 in its bits 12-0, the low register (03h, 05h, 0Bh) bits 15-0.
struct Gf1Voice {
  std::uint8_t control = 0x03;        // 00h: bit 0 stopped, 1 stop, 2 16-bit, 3 loop, 4 bidirectional, 5 IRQ, 6 backwards
  std::uint16_t frequency = 0;        // 01h: step per output sample in 1/1024 samples (bit 0 ignored)
  std::uint32_t start = 0;            // 02h/03h
  std::uint32_t end = 0;              // 04h/05h
  std::uint8_t rampRate = 0;          // 06h: bits 5-0 step, bits 7-6 how often
  std::uint8_t rampStart = 0;         // 07h: top 8 bits of the lower ramp bound
  std::uint8_t rampEnd = 0;           // 08h: top 8 bits of the upper ramp bound
  std::uint16_t volume = 0;           // 09h: bits 15-4 the 12-bit logarithmic volume
  std::uint32_t current = 0;          // 0Ah/0Bh
  std::uint8_t pan = 7;               // 0Ch: 0 left .. 15 right
  std::uint8_t volumeControl = 0x03;  // 0Dh: bit 0 stopped, 1 stop, 3 loop, 4 bidirectional, 5 IRQ, 6 down
  std::uint16_t rampClock = 0;        // output samples since the ramp started or last stepped

  bool stopped() const { return control & 0x01; }
  bool rampStopped() const { return volumeControl & 0x01; }
  static constexpr std::uint32_t byteAddress(std::uint32_t fixed) { return (fixed >> 9) & 0xFFFFF; }
};

class Gf1 {
 public:
  static constexpr std::uint32_t kDramSize = 0x100000;
  static constexpr int kVoices = 32;
  static constexpr std::int64_t kMasterRate = 617'400;  // output rate x active voices

  // IRQ status port (+6) bits.
  static constexpr std::uint8_t kStatusTimer1 = 0x04;
  static constexpr std::uint8_t kStatusTimer2 = 0x08;
  static constexpr std::uint8_t kStatusWave = 0x20;
  static constexpr std::uint8_t kStatusRamp = 0x40;
  static constexpr std::uint8_t kStatusDma = 0x80;

  // basePort 0: no card on the bus until configure.
  Gf1(Machine& machine, Dma& dma, std::uint16_t basePort = 0);
  ~Gf1();
  Gf1(const Gf1&) = delete;
  Gf1& operator=(const Gf1&) = delete;

  // Moves the card to base port 2X0h; 0 takes it off the bus.
  void configure(std::uint16_t basePort);
  std::uint16_t basePort() const { return base_; }

  // --- the synthesiser's side (with the machine's device lock held)
  std::span<std::uint8_t> dram();  // for writing: waits for the voice engine's worker
  std::span<const std::uint8_t> dram() const { return dram_; }
  Gf1Voice& voice(int n) { return voices_[n & 31]; }
  const Gf1Voice& voice(int n) const { return voices_[n & 31]; }
  int activeVoices() const {  // 14..32: the chip cannot run fewer than 14
    const int n = (activeVoicesReg_ & 0x1F) + 1;
    return n < 14 ? 14 : n;
  }
  std::int64_t outputRateMilliHz() const { return kMasterRate * 1000 / activeVoices(); }
  bool running() const { return reset_ & kResetRun; }
  // The card makes sound: running, DAC on and the board's output not switched off.
  bool outputEnabled() const;
  // A voice reached its end address or its ramp bound with the IRQ bit set.
  void raiseVoiceIrq(int voice, bool wave, bool ramp);
  // Brings the synthesis up to now before a register write changes what the
  // voices play; does nothing until a synthesiser installs its hook.
  void renderUpTo(Nanos now) {
    if (renderHook_) renderHook_(renderer_, now);
  }
  using RenderHook = void (*)(void* renderer, Nanos now);
  void setRenderHook(RenderHook hook, void* renderer) {
    renderHook_ = hook;
    renderer_ = renderer;
  }
  // The card's own voice engine (gf1_synth.h): the host drains its frames.
  Gf1Synth& synth() { return *synth_; }

  // --- inspection
  // The PC IRQ line the IRQ latch selects (the card's IRQ 2 arrives on an AT
  // as line 9), -1 when none; the DMA channel the DMA latch selects, -1 when none.
  int irqLine() const;
  int dmaChannel() const;
  std::uint8_t mixControl() const { return mix_; }
  std::uint8_t irqLatch() const { return irqLatch_; }
  std::uint8_t dmaLatch() const { return dmaLatch_; }
  std::uint8_t irqStatus() const;
  std::uint8_t resetRegister() const { return reset_; }
  std::uint8_t timerControl() const { return timerControl_; }
  std::uint8_t selectedVoice() const { return voiceSelect_; }
  std::uint32_t dramAddress() const;  // registers 43h/44h

 private:
  static constexpr std::uint8_t kResetRun = 0x01;
  static constexpr std::uint8_t kResetDac = 0x02;
  static constexpr std::uint8_t kResetIrq = 0x04;

  struct Timer {
    std::uint8_t count = 0;          // 46h / 47h
    bool running = false;
    bool expired = false;            // the status flag at +8
    bool pending = false;            // IRQ status bit 2 / 3
    Nanos last = 0;                  // start or last expiry
    Machine::EventId event = 0;
  };

  // gf1_ports.cpp
  void mapPorts();
  void unmapPorts();
  std::uint8_t portIn(std::uint16_t offset);
  void portOut(std::uint16_t offset, std::uint8_t v);
  std::uint16_t dataIn16();
  void dataOut16(std::uint16_t v);
  void writeLatch(std::uint8_t v);
  void updateIrqLine();

  // gf1_register_file.cpp
  void writeRegister(std::uint8_t reg, std::uint16_t value);
  void writeGlobalRegister(std::uint8_t reg, std::uint16_t value);
  std::uint16_t readRegister(std::uint8_t reg, bool sideEffects);
  void writeVoice(Gf1Voice& v, std::uint8_t reg, std::uint16_t value);
  std::uint16_t readVoice(int n, std::uint8_t reg) const;
  std::uint8_t takeVoiceIrq();
  void writeReset(std::uint8_t v);
  void resetChip();

  // gf1_dram.cpp
  std::uint8_t dramIn();
  void dramOut(std::uint8_t v);
  void writeDmaControl(std::uint8_t v);
  std::uint8_t readDmaControl(bool clear);
  void serviceDma();
  std::uint32_t dmaCardAddress() const;

  // gf1_timer.cpp
  void writeTimerData(std::uint8_t v);
  std::uint8_t timerStatus() const;
  void writeTimerControl(std::uint8_t v);
  void startTimer(int n);
  void stopTimer(int n);
  void scheduleTimer(int n);
  void timerExpired(int n);
  Nanos timerPeriod(int n) const;

  Machine& m_;
  Dma& dma_;
  std::uint16_t base_ = 0;

  ZeroedBuffer<std::uint8_t> dram_;
  std::vector<std::uint8_t> dmaBuffer_;  // one DMA transfer's bytes on their way
  std::array<Gf1Voice, kVoices> voices_{};
  // Pending voice interrupts, bit n for voice n: end of sample (80h bit 7)
  // and end of ramp (8Dh bit 7).
  std::uint32_t waveIrqs_ = 0;
  std::uint32_t rampIrqs_ = 0;
  RenderHook renderHook_ = nullptr;
  void* renderer_ = nullptr;
  std::unique_ptr<Gf1Synth> synth_;

  // Board logic outside the GF1 chip: kept across a chip reset.
  std::uint8_t mix_ = 0x03;          // +0: line in off, output off, latches off
  std::uint8_t irqLatch_ = 0;        // +0Bh with mix bit 6
  std::uint8_t dmaLatch_ = 0;        // +0Bh without it
  std::uint8_t registerControl_ = 0; // +0Fh: 0 = +0Bh reaches the latches
  bool lineHigh_ = false;            // the card's interrupt output, edge-triggered at the PIC

  // Port latches of the register interface.
  std::uint8_t voiceSelect_ = 0;     // +102h
  std::uint8_t registerSelect_ = 0;  // +103h
  std::uint8_t dataLow_ = 0;         // +104h written alone
  std::uint8_t timerIndex_ = 0;      // +8

  // Global registers.
  std::uint8_t activeVoicesReg_ = 0xCD;  // 0Eh
  std::uint8_t dmaControl_ = 0;          // 41h
  std::uint16_t dmaAddress_ = 0;         // 42h
  std::uint16_t dramLow_ = 0;            // 43h
  std::uint8_t dramHigh_ = 0;            // 44h
  std::uint8_t timerControl_ = 0;        // 45h
  std::uint8_t samplingRate_ = 0;        // 48h
  std::uint8_t samplingControl_ = 0;     // 49h
  std::uint8_t reset_ = kResetRun;       // 4Ch
  bool dmaRequest_ = false;              // 41h started, waiting for its channel
  bool dmaIrq_ = false;                  // terminal-count interrupt pending
  std::uint8_t timerMask_ = 0;           // +9 bits 6 and 5
  std::array<Timer, 2> timers_{};
};

}  // namespace zv
