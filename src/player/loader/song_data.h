#pragma once
// Placeholder: filled in by its owner.
#include <cstdint>

namespace zv::player {

struct SongHeader {};
struct RowBuffer {};

}  // namespace zv::player
