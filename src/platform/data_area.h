#pragma once
// The program's data segment in emulated memory: buffers that DOS and BIOS
// services fill or read (file buffers, names, palettes) live here, each given
// out once when its owner is made.
#include <cstdint>
#include <stdexcept>

#include "platform/memory_map.h"

namespace zv {

class DataArea {
 public:
  DataArea(std::uint32_t base = memory_map::kProgramImage, std::uint32_t size = memory_map::kProgramImageSize)
      : next_(base), end_(base + size) {}

  // Reserves n bytes, aligned to 16 so each buffer starts a paragraph; the
  // linear address of its first byte.
  std::uint32_t reserve(std::uint32_t n) {
    std::uint32_t at = (next_ + 15u) & ~15u;
    if (at > end_ || n > end_ - at) throw std::length_error("program data segment is full");
    next_ = at + n;
    return at;
  }

 private:
  std::uint32_t next_;
  std::uint32_t end_;
};

}  // namespace zv
