/*
 * Tells spinUntil whether spinning can help, and gives it a pause hint and a clock.
 */
#include "platform/spin_wait.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zv {

bool spinningHelps() {
  // Worked out once, on the first call; later affinity changes are not seen.
  static const bool helps = [] {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
#endif
    // An unknown count is 0, so false.
    return std::thread::hardware_concurrency() > 1;
  }();
  return helps;
}

namespace spin_detail {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

}  // namespace spin_detail
}  // namespace zv
