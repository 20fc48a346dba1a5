// libFuzzer target: the loader front end (recognition and all three
// converters, sample upload to the card) on arbitrary file bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zv::fuzzing::ScratchDirectory directory;
  const auto result = zv::fuzzing::runModule(directory.path(), {data, size}, zv::fuzzing::loadSetup());
  // A finding the sanitizers cannot see: emulated memory is one array to them.
  if (!result.memoryGivenBack) std::abort();
  return 0;
}
