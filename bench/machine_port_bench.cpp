// What one port access costs the program: in virtual time, and in real time,
// where each access first looks at the host's clock and runs what is due.
#include <benchmark/benchmark.h>

#include "platform/dma.h"
#include "platform/gf1/gf1.h"
#include "platform/machine.h"
#include "platform/pit.h"

namespace {

void portWrites(benchmark::State& state, zv::TimeMode mode, bool timerRunning) {
  zv::Machine m(mode);
  zv::Pit pit(m);
  m.out8(0x21, timerRunning ? 0xFE : 0xFF);
  if (timerRunning) {  // 1000 interrupts a second, each handled by the BIOS's routine
    m.out8(0x43, 0x36);
    m.out8(0x40, 0xA9);
    m.out8(0x40, 0x04);
  }
  m.startRealTime();
  for (auto _ : state) m.out8(0x80, 0);
  state.SetItemsProcessed(state.iterations());
}

// A voice's registers written as the player writes them on each tick: voice
// select, then register select and data for volume and frequency, through
// the card's ports in virtual time.
void cardVoiceWrites(benchmark::State& state) {
  zv::Machine m;
  zv::Dma dma(m);
  zv::Gf1 card(m, dma, 0x220);
  m.out8(0x323, 0x4C);
  m.out8(0x325, 0x03);  // running, DAC on
  std::uint8_t voice = 0;
  for (auto _ : state) {
    m.out8(0x322, voice);
    m.out8(0x323, 0x0D);
    m.out8(0x325, 0x03);
    m.out8(0x323, 0x09);
    m.out16(0x324, 0x8000);
    m.out8(0x323, 0x01);
    m.out16(0x324, 0x0400);
    voice = static_cast<std::uint8_t>((voice + 1) & 31);
  }
  state.SetItemsProcessed(state.iterations() * 7);
}

// The card's timer 1 firing every 80 us into an interrupt handler that
// acknowledges it as the player does: the event, the line, the controllers
// and the handler's port accesses, per interrupt.
void cardTimerInterrupts(benchmark::State& state) {
  zv::Machine m;
  zv::Dma dma(m);
  zv::Gf1 card(m, dma, 0x220);
  m.out8(0x21, 0x00);
  m.out8(0xA1, 0x00);
  m.out8(0x220, 0x48);  // latches on, +0Bh reaching the IRQ latch
  m.out8(0x22B, 0x02);  // code 2: line 5
  m.out8(0x220, 0x08);
  m.out8(0x323, 0x4C);
  m.out8(0x325, 0x07);  // running, DAC and interrupts on
  std::int64_t interrupts = 0;
  m.setVector(0x0D, m.registerNative([&](zv::Regs&) {
    ++interrupts;
    m.in8(0x226);
    m.out8(0x323, 0x45);
    m.out8(0x325, 0x00);
    m.out8(0x323, 0x45);
    m.out8(0x325, 0x04);
    m.out8(0x20, 0x20);
  }));
  m.out8(0x323, 0x46);
  m.out8(0x325, 0xFF);  // one step: 80 us
  m.out8(0x323, 0x45);
  m.out8(0x325, 0x04);
  m.out8(0x228, 0x04);
  m.out8(0x229, 0x01);  // run timer 1
  for (auto _ : state) m.waitUntil(m.now() + 80'000);
  state.SetItemsProcessed(interrupts);
}

}  // namespace

BENCHMARK(cardVoiceWrites);
BENCHMARK(cardTimerInterrupts);
BENCHMARK_CAPTURE(portWrites, Virtual, zv::TimeMode::Virtual, false);
BENCHMARK_CAPTURE(portWrites, RealTime, zv::TimeMode::RealTime, false);
BENCHMARK_CAPTURE(portWrites, RealTimeWith1kHzTimer, zv::TimeMode::RealTime, true);
