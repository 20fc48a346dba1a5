#pragma once
// The file names the emulated DOS opens: plain names in its current
// directory, as a program passes them to INT 21h AH=3Dh.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace zv {

// A DOS path and its closing zero fit in 128 bytes.
constexpr std::size_t kMaxDosName = 127;

// No drive (':'), no directory ('\\' or '/'), no control characters.
constexpr bool isDosNameChar(char c) {
  return c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20;
}

// A name DOS can look up in its directory: 1 to kMaxDosName bytes of name
// characters, and no way up or out.
constexpr bool isPlainDosName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDosName && name != "." && name != ".." &&
         std::all_of(name.begin(), name.end(), isDosNameChar);
}

}  // namespace zv
