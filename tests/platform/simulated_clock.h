#pragma once
// A host clock for runs in real time that take no real time: a sleep moves
// the clock on at once, and what the host does at moments of its own (a
// sound device's callbacks) runs on the way, in order, on the sleeping
// thread. A run on it is deterministic and independent of the host's pace.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace zv {

class SimulatedClock : public HostClock {
 public:
  std::int64_t now() override { return now_; }
  void sleepUntil(std::int64_t until) override {
    const std::int64_t late = late_ ? late_(sleeps_) : 0;
    ++sleeps_;
    advanceTo(until + late);
  }
  // A loaded host: each sleep ends late by what late gives for the sleep's
  // number (counting from 0).
  void setLateness(std::function<std::int64_t(std::int64_t sleep)> late) { late_ = std::move(late); }

  // Runs routine at from, then every period nanoseconds (not necessarily a
  // whole number) after it.
  void every(std::int64_t from, double period, std::function<void()> routine) {
    routines_.push_back({from, period, 0, std::move(routine)});
  }
  void advanceTo(std::int64_t until) {
    for (;;) {
      Routine* next = nullptr;
      for (Routine& r : routines_)
        if (r.due() <= until && (!next || r.due() < next->due())) next = &r;
      if (!next) break;
      now_ = std::max(now_, next->due());
      ++next->count;
      next->routine();
    }
    now_ = std::max(now_, until);
  }
  std::int64_t sleeps() const { return sleeps_; }

 private:
  struct Routine {
    std::int64_t from;
    double period;
    std::int64_t count;
    std::function<void()> routine;
    std::int64_t due() const { return from + std::llround(period * static_cast<double>(count)); }
  };
  std::int64_t now_ = 1'000'000'000;
  std::int64_t sleeps_ = 0;
  std::function<std::int64_t(std::int64_t)> late_;
  std::vector<Routine> routines_;
};

}  // namespace zv
