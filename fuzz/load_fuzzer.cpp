// libFuzzer target: the loader front end (recognition and all three
// converters, sample upload to the card) on arbitrary file bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zv::fuzzing::ScratchDirectory directory;
  zv::fuzzing::runModule(directory.path(), {data, size}, zv::fuzzing::loadSetup());
  return 0;
}
