#pragma once
// A wait for another thread of the same run that first spins a while before
// it sleeps.
//
// A thread asleep on a futex is woken where the scheduler finds room, most
// often on the processor of the thread that wakes it. Two threads that take
// turns (one sleeps as the other wakes it) can stay on one processor that
// way with another idle beside it, on a virtual machine for a whole render:
// there an idle processor whose host has it halted looks busy. A thread that
// spins stays runnable, and the scheduler moves one of two runnable threads
// to an idle processor. Spinning helps only where the process may use more
// than one processor: on one, it only holds back the thread it waits for.
#include <chrono>

namespace zv {

// More than one processor for this process (its affinity, where the system
// has one).
bool spinningHelps();

namespace spin_detail {
void pause();
std::chrono::steady_clock::time_point now();
}  // namespace spin_detail

// Returns true as soon as ready() is, false once budget has passed without it
// (at once where spinning does not help). ready() reads atomics only.
template <class Ready>
bool spinUntil(Ready ready, std::chrono::nanoseconds budget) {
  if (ready()) return true;
  if (!spinningHelps()) return false;
  const auto end = spin_detail::now() + budget;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      spin_detail::pause();
      if (ready()) return true;
    }
    if (spin_detail::now() >= end) return false;
  }
}

}  // namespace zv
