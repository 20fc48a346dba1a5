/*
 * Reads the calling thread's processor and narrows its affinity mask by one.
 */
#include "platform/thread_placement.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace zv {

int currentProcessor() {
#if defined(__linux__)
  return sched_getcpu();
#else
  return -1;
#endif
}

void keepOffProcessor(int cpu) {
#if defined(__linux__)
  if (cpu < 0 || cpu >= CPU_SETSIZE) return;
  cpu_set_t set;
  // Clearing a lone processor would leave an empty mask, which the system rejects.
  if (sched_getaffinity(0, sizeof set, &set) != 0 || !CPU_ISSET(cpu, &set) || CPU_COUNT(&set) < 2) return;
  CPU_CLR(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
#else
  (void)cpu;
#endif
}

}  // namespace zv
