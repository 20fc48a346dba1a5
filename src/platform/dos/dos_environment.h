#pragma once
// The program's environment as DOS keeps it: NAME=value strings in one block
// of at most 32 KB that the program segment prefix points to.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace zv {

// The card's setting as a configured machine has it: base port 220h, DMA 1,
// DMA 1, IRQ 5, MIDI IRQ 7.
inline constexpr std::string_view kDefaultUltrasnd = "ULTRASND=220,1,1,5,7";

// The host's environment (environ), in its order.
std::vector<std::string> hostEnvironment();

// The entries for DOS: first the card's setting, the first ULTRASND entry
// byte for byte or kDefaultUltrasnd when none is set; then every other entry
// DOS can carry (NAME=value with a non-empty name, printable ASCII only).
std::vector<std::string> dosEnvironment(const std::vector<std::string>& entries);

// Writes the block at a linear address: every entry that still fits, each
// closed by a zero, an empty string, then the word 1 and the program's name.
// An entry that does not fit is left out, but an ULTRASND entry is cut to the
// room left; nothing is written past size bytes. Returns the entries as they
// went in.
std::vector<std::string> writeEnvironmentBlock(Memory& memory, std::uint32_t address, std::uint32_t size,
                                               const std::vector<std::string>& entries,
                                               std::string_view programName);

// The base port that the first ULTRASND entry names by its value's second
// character: 1..6 give 210h..260h; 0 when there is none or it names no port.
std::uint16_t ultrasndPort(const std::vector<std::string>& entries);

}  // namespace zv
