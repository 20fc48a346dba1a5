#pragma once
// The film scene's file, reached through DOS (INT 21h): opened read-only by
// an ASCIZ name in the program's memory, read in bytes, rewound to its start
// and closed. A file that could not be opened reads nothing and cannot be
// rewound, and none of the operations reports a failure: the scene plays on
// with whatever the buffers hold.
#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace zv::demo {

class FilmFile {
 public:
  // AH=3Dh, AL=0: DS:DX the name.
  FilmFile(Machine& machine, std::uint32_t asciizName);
  FilmFile(const FilmFile&) = delete;
  FilmFile& operator=(const FilmFile&) = delete;

  bool isOpen() const { return handle_.has_value(); }
  // AH=3Fh: up to count bytes to the buffer; the number read (0 on failure).
  std::uint16_t read(std::uint32_t buffer, std::uint16_t count);
  // AH=42h, AL=0: back to byte 0.
  void rewind();
  // AH=3Eh.
  void close();

 private:
  Machine& m_;
  std::optional<std::uint16_t> handle_;
};

}  // namespace zv::demo
