/*
 * Renders a stored frame as a 320 x 360 RGB image and saves it through libpng. writePreviewPng
 * works from the encoded bytes, not the drawn picture, so the image also shows the effect of the
 * palette's encoding; writeRgb then takes the finished buffer row by row.
 */
#include "preview.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace zv::film {

namespace {
constexpr int kColumnsPerPixel = 2;
constexpr int kLinesPerRow = 3;

// A 6-bit DAC component as the 8-bit level the display shows.
png_byte level(std::uint8_t c) { return static_cast<png_byte>((c * 255 + 31) / 63); }

bool writeRgb(const std::string& path, int width, int height, const std::vector<png_byte>& rgb) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp with a nonzero value; ok then becomes
  // false and control goes on to the cleanup below.
  bool ok = png && info && setjmp(png_jmpbuf(png)) == 0;
  if (ok) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
      png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    png_write_end(png, info);
  }
  // Reached on success and failure alike; a structure that was not created is passed as null.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(out) == 0 && ok;
}
}  // namespace

bool writePreviewPng(const std::string& path, const FrameBytes& frame) {
  const int width = kWidth * kColumnsPerPixel;
  const int height = kHeight * kLinesPerRow;
  std::vector<png_byte> rgb(static_cast<std::size_t>(width * height * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int index = frame[static_cast<std::size_t>(kPaletteBytes + (y / kLinesPerRow) * kWidth + x / kColumnsPerPixel)];
      Shade s = shownColour(frame, index);
      png_byte* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
      p[0] = level(s.red);
      p[1] = level(s.green);
      p[2] = level(s.blue);
    }
  }
  return writeRgb(path, width, height, rgb);
}

}  // namespace zv::film
