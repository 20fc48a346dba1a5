#include "page_pace.h"

#include <emscripten.h>

#include "page_bridge.h"

namespace zv::web {
namespace {

constexpr double kNanosPerMs = 1e6;
// Behind the host's clock by more than this (a hidden tab, a slow start),
// the pace starts afresh from where the machine stands instead of racing.
constexpr double kMaxLagMs = 250;
// The page is never kept from drawing and taking keys for longer than this.
constexpr double kMaxBusyMs = 50;

}  // namespace

void PagePace::pace(Nanos machineNow, const std::function<void()>& show) {
  const double hostMs = emscripten_get_now();
  const double machineMs = static_cast<double>(machineNow) / kNanosPerMs;
  if (!paced_ || machineMs - (hostMs - originMs_) < -kMaxLagMs) {
    originMs_ = hostMs - machineMs;
    paced_ = true;
  }
  if (machineMs > hostMs - originMs_ || hostMs - lastYieldMs_ > kMaxBusyMs) {
    show();
    awaitHostTurn();
    lastYieldMs_ = emscripten_get_now();
  }
}

}  // namespace zv::web
