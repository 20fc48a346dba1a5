#pragma once
// Placeholder: filled in by its owner.
#include <cstdint>

namespace zv::player {

struct UploadState {};

}  // namespace zv::player
