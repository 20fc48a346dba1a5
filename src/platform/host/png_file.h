#pragma once
// Writes 8-bit RGB images as PNG files.
#include <cstdint>
#include <span>
#include <string>

namespace zv::host {

// The image comes into place whole (output_file.h). Throws
// std::runtime_error naming the file when it cannot be written.
void writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace zv::host
