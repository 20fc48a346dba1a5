#pragma once
// Placeholder: filled in by its owner.
#include <cstdint>

namespace zv::player {

struct CardConfig {};

}  // namespace zv::player
