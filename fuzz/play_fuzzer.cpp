// libFuzzer target: a load followed by seconds of playback on the emulated
// card, the synthesis running, then stop and release.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zv::fuzzing::ScratchDirectory directory;
  const auto result = zv::fuzzing::runModule(directory.path(), {data, size}, zv::fuzzing::playSetup());
  // A finding the sanitizers cannot see: emulated memory is one array to them.
  if (!result.memoryGivenBack) std::abort();
  return 0;
}
