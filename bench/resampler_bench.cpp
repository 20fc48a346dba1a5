// The polyphase filter: a second of card frames at 32 voices (19,293.75 Hz)
// turned into 44.1 kHz (16 tap sets) and 48 kHz (2560 tap sets), in pieces
// of 10 ms as the sound outputs hand them over, with the CPU's fastest loop
// and with each loop. The counter frames is output frames made per second of
// host time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/host/resampler.h"

namespace zv::host {
namespace {

void resample(benchmark::State& state, int outputRate, FilterLoop loop) {
  const std::int64_t inputMilliHz = Gf1::kMasterRate * 1000 / 32;
  const std::size_t piece = 193;  // frames in 10 ms
  std::vector<std::int16_t> in(2 * piece * 100);
  std::uint32_t noise = 1;
  for (std::int16_t& s : in) {
    noise = noise * 1664525u + 1013904223u;
    s = static_cast<std::int16_t>(noise >> 16);
  }
  Resampler resampler(outputRate, loop);
  std::vector<std::int16_t> out;
  std::int64_t made = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < in.size(); at += 2 * piece) {
      out.clear();
      resampler.process(inputMilliHz, std::span<const std::int16_t>(in).subspan(at, 2 * piece), out);
      made += static_cast<std::int64_t>(out.size() / 2);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kIsRate);
}

void BM_Resample(benchmark::State& state) { resample(state, static_cast<int>(state.range(0)), hostFilterLoop()); }
BENCHMARK(BM_Resample)->Arg(44'100)->Arg(48'000);

// Loops 0 plain, 1 AVX2, 2 AVX-512 (the plain one where the CPU lacks it).
void BM_ResampleLoop(benchmark::State& state) {
  resample(state, static_cast<int>(state.range(0)), static_cast<FilterLoop>(state.range(1)));
}
BENCHMARK(BM_ResampleLoop)->ArgsProduct({{44'100, 48'000}, {0, 1, 2}});

}  // namespace
}  // namespace zv::host
