/*
 * Encodes an RGB image with libpng into a temporary file, which replaces the target only after a
 * successful close. Any earlier exit leaves by exception, and the destructors then close and
 * remove the temporary file.
 */
#include "platform/host/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/host/output_file.h"

namespace zv::host {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

void writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb) {
  if (rgb.size() < static_cast<std::size_t>(width) * height * 3)
    throw std::invalid_argument("image smaller than its size");
  OutputFile output(path);
  // Declared after output, so on a throw the file is closed before output unlinks it.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(output.path().c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is null when either allocation failed, so one test covers both.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot write " + path + ": out of memory");
  }
  // Built before setjmp: a longjmp must not skip the vector's destructor.
  std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<std::size_t>(y) * width * 3;
  // libpng reports an error in the calls below by jumping back here with a nonzero result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file.get());
  // Frames come by the thousand: speed matters more than size.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // fclose flushes the last buffered bytes, so a full disk may show only here, and it must succeed
  // before commit(). release() keeps FileCloser from closing twice.
  if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  output.commit();
}

}  // namespace zv::host
