#pragma once
// Keys as the PC keyboard reports them: the ASCII code and the scan code of
// the key on a US layout (set 1, as the BIOS passes them on).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace zv {

// The key that types ASCII code c (letters either case, shifted signs,
// control codes as Ctrl plus a letter). Codes above 7Fh carry scan code 0,
// as from the numeric pad's Alt entry.
Key keyForAscii(std::uint8_t c);

// A key by name: one character, or esc, enter, space, tab, backspace, comma,
// f1..f12, up, down, left, right, home, end, pgup, pgdn, ins, del (any
// case). Extended keys have ASCII 0.
std::optional<Key> keyNamed(std::string_view name);

// Every name keyNamed takes besides the single characters, in lower case.
std::vector<std::string_view> keyNames();

namespace keys {
constexpr Key kEscape = {0x1B, 0x01};
constexpr Key kEnter = {0x0D, 0x1C};
constexpr Key kSpace = {0x20, 0x39};
}  // namespace keys

}  // namespace zv
