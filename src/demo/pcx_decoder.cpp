#include "demo/pcx_decoder.h"

#include <algorithm>
#include <array>

namespace zv::demo {

namespace {

constexpr std::uint8_t kRunMarker = 0xC0;  // both top bits set: a run count
constexpr std::uint8_t kRunLengthMask = 0x3F;
constexpr std::size_t kPaletteSize = 768;

// Reads the picture without ever going past its last byte.
class Source {
 public:
  explicit Source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ >= bytes_.size(); }
  std::uint8_t next() { return atEnd() ? 0 : bytes_[pos_++]; }
  void skip() { ++pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = kPcxHeaderSize;
};

// Pixel data; false when the source ran out first.
bool decodePixels(Memory& mem, Source& in, std::uint32_t to, std::uint32_t limit) {
  const std::uint32_t capacity = limit + 1;
  std::uint32_t count = 0;
  while (count <= limit) {
    if (in.atEnd()) return false;
    std::uint8_t b = in.next();
    std::uint32_t run = 1;
    if ((b & kRunMarker) == kRunMarker) {
      run = b & kRunLengthMask;
      if (in.atEnd()) return false;
      b = in.next();
    }
    const std::uint32_t n = std::min(run, capacity - count);
    for (std::uint32_t i = 0; i < n; ++i) mem.write8(to + count + i, b);
    // A cut run still ends the picture: the count passes the limit.
    count += run;
  }
  return true;
}

}  // namespace

bool DecodePcx(Demo& demo, std::span<const std::uint8_t> source, FarPtr destination, std::uint16_t limit) {
  Source in(source);
  bool whole = decodePixels(demo.machine.memory(), in, destination.linear(), limit);
  // The palette follows the marker byte directly behind the pixels; the
  // marker's value is not looked at.
  in.skip();
  std::array<std::uint8_t, kPaletteSize> palette{};
  for (auto& b : palette) {
    if (in.atEnd()) whole = false;
    b = in.next();
  }
  for (int j = 0; j < 256; ++j) {
    demo.screen.SetColor(static_cast<std::uint8_t>(j), palette[3 * j] / 4, palette[3 * j + 1] / 4,
                         palette[3 * j + 2] / 4);
  }
  return whole;
}

}  // namespace zv::demo
