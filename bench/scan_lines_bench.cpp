// The host front end's picture of one frame: 400 scan lines of RGB from the
// frame, the DAC and the scan lines per row.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/host/scan_lines.h"

namespace zv::host {
namespace {

void scanLineFrame(benchmark::State& state) {
  auto picture = std::make_unique<VgaPicture>();
  for (std::size_t i = 0; i < picture->frame.size(); ++i) picture->frame[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  for (std::size_t i = 0; i < picture->dac.size(); ++i) picture->dac[i] = static_cast<std::uint8_t>(i % 64);
  // Mode 13h keeps bit 6 of CRTC 09h set; bits 0-4 are the scan lines per row less one.
  picture->maxScanLine = static_cast<std::uint8_t>(0x40 | (state.range(0) - 1));
  std::vector<std::uint8_t> rgb(kScanRgbBytes);
  for (auto _ : state) {
    renderScanLines(*picture, std::span<std::uint8_t, kScanRgbBytes>(rgb.data(), kScanRgbBytes));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Two lines a row as mode 13h sets it; three as the film scene shows it.
BENCHMARK(scanLineFrame)->ArgName("linesPerRow")->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv::host
