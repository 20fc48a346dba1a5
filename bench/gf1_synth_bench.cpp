// The GF1 voice engine: every active voice playing a looping sample, with
// the volume still or ramping, or half of them stopped and holding a sample,
// rendered in steps of 10 ms of machine time as the sound output drains it. The counter voice_samples is voices x output
// samples made per second of host time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_port_driver.h"
#include "platform/gf1/gf1_synth.h"
#include "platform/gf1/gf1_voice_mix.h"

namespace zv {
namespace {

constexpr std::uint16_t kBase = 0x220;
constexpr Nanos kStep = 10'000'000;

enum class Ramp { None, EverySample, Every8 };
enum class Voices { Playing, HalfHeld };

struct SynthRig : testing::Gf1PortDriver {
  SynthRig(int voices, bool wide, Ramp ramp, Voices kind = Voices::Playing) : Gf1PortDriver(kBase) {
    write8(0x4C, 0x03);   // run, DAC on
    m.out8(kBase, 0x01);  // output on
    write8(0x0E, static_cast<std::uint8_t>(0xC0 | (voices - 1)));
    // A 4 KB saw in each bank: 8-bit voices play it as 4096 samples, 16-bit
    // ones as 2048.
    for (std::uint32_t i = 0; i < 4096; ++i) gf1.dram()[0x40000 + i] = static_cast<std::uint8_t>(i * 7);
    for (int n = 0; n < voices; ++n) {
      voice(static_cast<std::uint8_t>(n));
      const std::uint32_t first = 0x40000;  // bank 1
      const std::uint32_t last = first + (wide ? 2047 : 4095);
      address(0x02, (first + 16) << 9);
      address(0x04, last << 9);
      address(0x0A, first << 9);
      write16(0x01, static_cast<std::uint16_t>(600 + 97 * n));  // different pitches, all below one sample a step
      write8(0x0C, static_cast<std::uint8_t>(n & 15));
      write16(0x09, 0xC000);
      if (ramp != Ramp::None) {
        write8(0x07, 0x40);
        write8(0x08, 0xF0);
        write8(0x06, ramp == Ramp::EverySample ? 0x01 : 0x41);
        write8(0x0D, 0x18);  // looping both ways, never ending
      }
      // Every other voice stopped, still sounding its held sample at volume
      // 400h, as a player leaves the voices no note is using.
      if (kind == Voices::HalfHeld && n % 2 == 1) {
        write16(0x09, 0x4000);
        write8(0x00, 0x03);
      } else {
        write8(0x00, static_cast<std::uint8_t>(wide ? 0x0C : 0x08));
      }
    }
  }
  void address(std::uint8_t highReg, std::uint32_t fixed) {
    write16(highReg, static_cast<std::uint16_t>(fixed >> 16));
    write16(static_cast<std::uint8_t>(highReg + 1), static_cast<std::uint16_t>(fixed));
  }
};

void synthRender(benchmark::State& state, bool wide, Ramp ramp, Voices kind = Voices::Playing) {
  const int voices = static_cast<int>(state.range(0));
  auto rig = std::make_unique<SynthRig>(voices, wide, ramp, kind);
  std::vector<std::int16_t> out;
  out.reserve(1 << 16);
  const std::int64_t before = rig->gf1.synth().framesRendered();
  for (auto _ : state) {
    rig->m.waitUntil(rig->m.now() + kStep);
    out.clear();
    rig->gf1.synth().drain(out);
    benchmark::DoNotOptimize(out.data());
  }
  const double samples = static_cast<double>(rig->gf1.synth().framesRendered() - before) * voices;
  state.counters["voice_samples"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(synthRender, loop8, false, Ramp::None)->Arg(14)->Arg(32);
BENCHMARK_CAPTURE(synthRender, loop16, true, Ramp::None)->Arg(14)->Arg(32);
BENCHMARK_CAPTURE(synthRender, ramp1_8bit, false, Ramp::EverySample)->Arg(14)->Arg(32);
BENCHMARK_CAPTURE(synthRender, ramp1_16bit, true, Ramp::EverySample)->Arg(14)->Arg(32);
BENCHMARK_CAPTURE(synthRender, ramp8_8bit, false, Ramp::Every8)->Arg(14)->Arg(32);
BENCHMARK_CAPTURE(synthRender, ramp8_16bit, true, Ramp::Every8)->Arg(14)->Arg(32);
BENCHMARK_CAPTURE(synthRender, loop8_half_held, false, Ramp::None, Voices::HalfHeld)->Arg(32);

// The program's side of a recording: the mix thread on, a volume write on
// every voice each millisecond of machine time (a block each, as a player's
// card passes make them), and once a second a drain queued behind the mix,
// as the WAV recorder does. The CPU time is the program's thread's alone;
// the worker mixes beside it.
void synthRenderMixThread(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  auto rig = std::make_unique<SynthRig>(voices, false, Ramp::None);
  Gf1Synth& synth = rig->gf1.synth();
  synth.setMixThread(true);
  std::vector<std::int16_t> out;
  std::int64_t steps = 0;
  const std::int64_t before = synth.framesRendered();
  for (auto _ : state) {
    rig->m.waitUntil(rig->m.now() + 1'000'000);
    for (int n = 0; n < voices; ++n) {
      rig->voice(static_cast<std::uint8_t>(n));
      rig->write16(0x09, 0xC000);
    }
    if (++steps % 1000 == 0) {
      synth.renderToClock();
      synth.afterMix([&] {
        out.clear();
        synth.drainMixed(out);
      });
    }
  }
  synth.settle();
  const double samples = static_cast<double>(synth.framesRendered() - before) * voices;
  state.counters["voice_samples"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
}
BENCHMARK(synthRenderMixThread)->Arg(32);

// The inner loops alone: one voice mixed over blocks of 1024 samples, looping
// through 64 KB of noise, at a step below or above two samples, its volume
// still or ramping every sample, with the plain loops, AVX2 and AVX-512.
enum class Pitch { Slow, Fast };

void mixLoops(benchmark::State& state, gf1::MixLoops loops, bool wide, Pitch pitch, Ramp ramp) {
  if (!gf1::mixLoopsAvailable(loops)) {
    state.SkipWithError("the CPU lacks these loops");
    return;
  }
  constexpr std::int64_t kFrames = 1024;
  std::vector<std::uint8_t> dram(Gf1::kDramSize);
  std::uint32_t seed = 1;
  for (std::uint8_t& b : dram) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  Gf1Voice v;
  v.control = static_cast<std::uint8_t>(wide ? 0x0C : 0x08);  // looping
  v.frequency = pitch == Pitch::Slow ? 700 : 2900;             // 0.68 or 2.83 samples a step
  v.start = 0x10000 << 9;
  v.end = 0x20000 << 9;
  v.current = v.start;
  v.volume = 0xC000;
  v.pan = 5;
  if (ramp == Ramp::EverySample) {
    v.rampStart = 0x40;
    v.rampEnd = 0xF0;
    v.rampRate = 0x01;
    v.volumeControl = 0x18;
  }
  std::vector<std::int32_t> left(kFrames), right(kFrames), held(kFrames + 1);
  const gf1::MixTarget target{left.data(), right.data(), held.data(), held.data()};
  for (auto _ : state) {
    gf1::mixVoice(dram, v, kFrames, true, target, loops);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  state.counters["voice_samples"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(mixLoops, plain_8bit_slow, gf1::MixLoops::Plain, false, Pitch::Slow, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx2_8bit_slow, gf1::MixLoops::Avx2, false, Pitch::Slow, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx512_8bit_slow, gf1::MixLoops::Avx512, false, Pitch::Slow, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, plain_8bit_fast, gf1::MixLoops::Plain, false, Pitch::Fast, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx2_8bit_fast, gf1::MixLoops::Avx2, false, Pitch::Fast, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx512_8bit_fast, gf1::MixLoops::Avx512, false, Pitch::Fast, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, plain_16bit_slow, gf1::MixLoops::Plain, true, Pitch::Slow, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx2_16bit_slow, gf1::MixLoops::Avx2, true, Pitch::Slow, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx512_16bit_slow, gf1::MixLoops::Avx512, true, Pitch::Slow, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, plain_16bit_fast, gf1::MixLoops::Plain, true, Pitch::Fast, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx2_16bit_fast, gf1::MixLoops::Avx2, true, Pitch::Fast, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, avx512_16bit_fast, gf1::MixLoops::Avx512, true, Pitch::Fast, Ramp::None);
BENCHMARK_CAPTURE(mixLoops, plain_8bit_ramp1, gf1::MixLoops::Plain, false, Pitch::Slow, Ramp::EverySample);
BENCHMARK_CAPTURE(mixLoops, avx2_8bit_ramp1, gf1::MixLoops::Avx2, false, Pitch::Slow, Ramp::EverySample);
BENCHMARK_CAPTURE(mixLoops, avx512_8bit_ramp1, gf1::MixLoops::Avx512, false, Pitch::Slow, Ramp::EverySample);
BENCHMARK_CAPTURE(mixLoops, plain_16bit_ramp1, gf1::MixLoops::Plain, true, Pitch::Slow, Ramp::EverySample);
BENCHMARK_CAPTURE(mixLoops, avx2_16bit_ramp1, gf1::MixLoops::Avx2, true, Pitch::Slow, Ramp::EverySample);
BENCHMARK_CAPTURE(mixLoops, avx512_16bit_ramp1, gf1::MixLoops::Avx512, true, Pitch::Slow, Ramp::EverySample);

}  // namespace
}  // namespace zv
