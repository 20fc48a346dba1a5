#pragma once
// What the generator writes: the PCX file, a C++ source embedding its bytes,
// and on request an enlarged PNG to look at.
#include <cstdint>
#include <string>
#include <vector>

#include "quantise.h"

namespace zv::closing_picture {

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool writeEmbeddedSource(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The picture as the DAC shows it (6-bit components), each pixel `zoom` x `zoom`.
bool writePreview(const std::string& path, const IndexedPicture& picture, int zoom);

}  // namespace zv::closing_picture
