/*
 * Converts drawn pictures to stored frames, reads single colours back and writes the film to disk.
 * encodeFrame and shownColour share the blue, green, red order and the negative, so a change to
 * one needs the same change in the other.
 */
#include "film_file.h"

#include <cstdio>

namespace zv::film {

namespace {
// The stored byte whose inversion (63 - byte / 4) is the 6-bit value c.
std::uint8_t negative(std::uint8_t c) { return static_cast<std::uint8_t>(255 - 4 * (c & 63)); }
// Integer division drops the remainder of 3 that negative leaves: 10 is stored as 215, 215 / 4 is
// 53, and 63 - 53 is 10 again.
std::uint8_t inverted(std::uint8_t stored) { return static_cast<std::uint8_t>(63 - stored / 4); }
}  // namespace

FrameBytes encodeFrame(const Picture& picture) {
  FrameBytes bytes{};
  for (int i = 0; i < kColors; ++i) {
    const Shade& s = picture.palette[static_cast<std::size_t>(i)];
    bytes[static_cast<std::size_t>(3 * i)] = negative(s.blue);
    bytes[static_cast<std::size_t>(3 * i + 1)] = negative(s.green);
    bytes[static_cast<std::size_t>(3 * i + 2)] = negative(s.red);
  }
  for (std::size_t p = 0; p < picture.pixels.size(); ++p) bytes[kPaletteBytes + p] = picture.pixels[p];
  return bytes;
}

Shade shownColour(const FrameBytes& frame, int i) {
  auto at = [&](int k) { return frame[static_cast<std::size_t>(3 * i + k)]; };
  return Shade{inverted(at(2)), inverted(at(1)), inverted(at(0))};
}

bool writeFilm(const std::string& path, const std::vector<FrameBytes>& frames) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = true;
  for (const FrameBytes& f : frames) ok = ok && std::fwrite(f.data(), 1, f.size(), out) == f.size();
  // Closing comes first so that it happens even after a failed write.
  return std::fclose(out) == 0 && ok;
}

}  // namespace zv::film
