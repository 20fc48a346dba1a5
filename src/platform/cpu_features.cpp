#include "platform/cpu_features.h"

namespace zv {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The features are read here, in case the first call comes before the
// runtime's own start-up has read them.
bool cpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
bool cpuHasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0;
  }();
  return has;
}
bool cpuHasAvx512Vbmi() {
  static const bool has = [] {
    __builtin_cpu_init();
    return cpuHasAvx512() && __builtin_cpu_supports("avx512vbmi") != 0;
  }();
  return has;
}
#else
bool cpuHasAvx2() { return false; }
bool cpuHasAvx512() { return false; }
bool cpuHasAvx512Vbmi() { return false; }
#endif

}  // namespace zv
