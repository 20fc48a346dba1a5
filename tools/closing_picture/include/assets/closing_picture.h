#pragma once
// The closing picture, a 320x200 256-colour PCX file written at build time
// and linked into the program.
#include <cstddef>
#include <cstdint>

namespace zv::assets {

extern const std::uint8_t kClosingPicture[];
extern const std::size_t kClosingPictureSize;

}  // namespace zv::assets
