#include "pcx.h"

#include <cstddef>

namespace zv::closing_picture {
namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPixelCount = static_cast<std::size_t>(kPictureWidth) * kPictureHeight;
constexpr std::uint8_t kRunFlag = 0xC0;   // both top bits set: a run byte
constexpr std::size_t kLongestRun = 0x3F;  // the six low bits of a run byte
constexpr std::uint8_t kPaletteMarker = 0x0C;

void put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<std::uint8_t> header() {
  std::vector<std::uint8_t> h(kHeaderSize, 0);
  h[0] = 10;  // manufacturer: ZSoft
  h[1] = 5;   // version 3.0 and later, with a 256-colour palette
  h[2] = 1;   // run-length encoding
  h[3] = 8;   // bits per pixel and plane
  put16(h, 4, 0), put16(h, 6, 0);
  put16(h, 8, kPictureWidth - 1), put16(h, 10, kPictureHeight - 1);
  h[65] = 1;                      // one colour plane
  put16(h, 66, kPictureWidth);    // bytes per line
  put16(h, 68, 1);                // palette information: colour
  return h;
}

// A value that looks like a run byte cannot stand alone: it goes out as a run of one.
void putRun(std::vector<std::uint8_t>& out, std::uint8_t value, std::size_t length) {
  if (length == 1 && value < kRunFlag) {
    out.push_back(value);
  } else {
    out.push_back(static_cast<std::uint8_t>(kRunFlag | length));
    out.push_back(value);
  }
}

// Runs stay inside a line, as readers of the format expect. The very last
// pixel goes out as a run of its own: the demo stops after the run that
// reaches the 64,000th byte, so that run must not reach further.
void putPixels(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& pixels) {
  for (std::size_t line = 0; line < kPixelCount; line += kPictureWidth) {
    std::size_t end = line + kPictureWidth;
    if (end == kPixelCount) --end;
    for (std::size_t i = line; i < end;) {
      std::size_t length = 1;
      while (i + length < end && length < kLongestRun && pixels[i + length] == pixels[i]) ++length;
      putRun(out, pixels[i], length);
      i += length;
    }
  }
  putRun(out, pixels[kPixelCount - 1], 1);
}

std::uint8_t widen(std::uint8_t level) { return static_cast<std::uint8_t>(level << 2 | level >> 4); }

}  // namespace

std::vector<std::uint8_t> encodePcx(const IndexedPicture& picture) {
  std::vector<std::uint8_t> out = header();
  putPixels(out, picture.pixels);
  out.push_back(kPaletteMarker);
  // The DAC keeps the top six bits of each component; the low two repeat
  // the top ones so that 63 widens to 255 for other readers.
  for (const Colour6& c : picture.palette) {
    out.push_back(widen(c.r));
    out.push_back(widen(c.g));
    out.push_back(widen(c.b));
  }
  return out;
}

bool checkPcx(const std::vector<std::uint8_t>& file, const IndexedPicture& picture, std::string& problem) {
  std::vector<std::uint8_t> pixels;
  std::size_t at = kHeaderSize, lastRun = 0;
  while (pixels.size() < kPixelCount) {
    if (at >= file.size()) return problem = "pixel data ends early", false;
    std::uint8_t value = file[at++];
    std::size_t length = 1;
    if ((value & kRunFlag) == kRunFlag) {
      if (at >= file.size()) return problem = "run byte without a value", false;
      length = value & kLongestRun;
      value = file[at++];
    }
    pixels.insert(pixels.end(), length, value);
    if (length > 0) lastRun = length;
  }
  if (pixels.size() != kPixelCount || lastRun != 1) return problem = "pixel data overruns the picture", false;
  if (pixels != picture.pixels) return problem = "pixels do not decode to the picture", false;
  if (file.size() != at + 1 + 768 || file[at] != kPaletteMarker) return problem = "palette marker misplaced", false;
  for (std::size_t i = 0; i < 256; ++i) {
    const Colour6& c = picture.palette[i];
    if (file[at + 1 + 3 * i] >> 2 != c.r || file[at + 2 + 3 * i] >> 2 != c.g || file[at + 3 + 3 * i] >> 2 != c.b)
      return problem = "palette does not match", false;
  }
  return true;
}

}  // namespace zv::closing_picture
