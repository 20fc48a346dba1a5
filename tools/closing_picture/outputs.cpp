/*
 * Turns the finished bytes and the indexed picture into files on disk. Each writer returns false
 * when its file can't be written, and leaves reporting to the caller.
 */
#include "outputs.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zv::closing_picture {

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing first pushes out buffered bytes, so a late write error shows in the result as well as
  // a failed open.
  return static_cast<bool>(out.flush());
}

bool writeEmbeddedSource(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ostringstream s;
  // The include matters: a namespace-scope const is local to its source file unless an earlier
  // extern declaration, here from the header, gives it external linkage.
  s << "// Written at build time by the closing picture generator.\n"
       "#include \"assets/closing_picture.h\"\n\n"
       "namespace zv::assets {\n\n"
       "const std::uint8_t kClosingPicture[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast the stream would print each byte as a character instead of a number.
    s << (i % 16 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  s << "\n};\nconst std::size_t kClosingPictureSize = sizeof(kClosingPicture);\n\n}  // namespace zv::assets\n";
  std::ofstream out(path);
  out << s.str();
  return static_cast<bool>(out.flush());
}

bool writePreview(const std::string& path, const IndexedPicture& picture, int zoom) {
  const int width = kPictureWidth * zoom, height = kPictureHeight * zoom;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Integer division repeats source pixels: at zoom 3, columns 0 to 2 all show pixel 0.
      const Colour6 c = picture.palette[picture.pixels[static_cast<std::size_t>((y / zoom) * kPictureWidth + x / zoom)]];
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
      // Stretches 0..63 to 0..255 so that full intensity stays full; 32 becomes 129.
      p[0] = static_cast<std::uint8_t>(c.r * 255 / 63);
      p[1] = static_cast<std::uint8_t>(c.g * 255 / 63);
      p[2] = static_cast<std::uint8_t>(c.b * 255 / 63);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed without padding, as they are in this
  // buffer.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace zv::closing_picture
