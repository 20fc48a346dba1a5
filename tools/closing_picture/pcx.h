#pragma once
// The picture as a PCX file: a 128-byte header, the run-length coded pixels,
// the marker 0Ch and a 768-byte palette of 8-bit components.
#include <cstdint>
#include <string>
#include <vector>

#include "quantise.h"

namespace zv::closing_picture {

std::vector<std::uint8_t> encodePcx(const IndexedPicture& picture);

// Decodes the file the way the demo does (runs are never split, the test
// for the end is made after each whole run) and checks that it gives back
// exactly the picture's pixels and palette; on a mismatch `problem` says why.
bool checkPcx(const std::vector<std::uint8_t>& file, const IndexedPicture& picture, std::string& problem);

}  // namespace zv::closing_picture
