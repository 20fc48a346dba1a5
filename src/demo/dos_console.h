#pragma once
// Console output as the program does it: the text is placed in a buffer of
// the program's data segment and written to standard output (handle 1) with
// DOS function 40h.
#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace zv::demo {

// Long enough for every line the program writes.
constexpr std::uint32_t kConsoleTextSize = 64;

void writeConsoleText(Machine& machine, std::uint32_t buffer, std::string_view text);

}  // namespace zv::demo
