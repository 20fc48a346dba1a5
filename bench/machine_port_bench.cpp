// What one port access costs the program: in virtual time, and in real time,
// where each access first looks at the host's clock and runs what is due.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_CAPTURE(portWrites, Virtual, zv::TimeMode::Virtual, false);
BENCHMARK_CAPTURE(portWrites, RealTime, zv::TimeMode::RealTime, false);
BENCHMARK_CAPTURE(portWrites, RealTimeWith1kHzTimer, zv::TimeMode::RealTime, true);
