// A frame of each scene: the whole scene runs on an emulated PC in virtual
// time, and the time is given per frame shown.
#include <benchmark/benchmark.h>

#include <memory>

#include "demo/demo.h"
#include "demo/scene_rig.h"

namespace zv::demo {
namespace {

void sceneFrames(benchmark::State& state, void (*scene)(Demo&)) {
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<testing::SceneRig>(ZV_BUILD_DIR);  // the film lies in the build directory
    state.ResumeTiming();
    scene(rig->demo);
    state.PauseTiming();
    frames += rig->frames();
    rig.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(frames);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(sceneFrames, scroller, ScrollerScene)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sceneFrames, zoom, ZoomScene)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sceneFrames, film, FilmScene)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv::demo
