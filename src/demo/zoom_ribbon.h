#pragma once
// The ribbon of the zoom-letter scene: one run of the colours 1 to 32 per
// line, swinging on five waves, each line carrying the runs of all lines
// above it.
#include <cstdint>

#include "demo/demo.h"

namespace zv::demo {

constexpr int kRibbonRunLength = 32;

// The wave sum on line y of frame t, to the nearest integer (ties to even).
std::int16_t ribbonOffset(std::int16_t y, std::int16_t t);
// The run's first column: v held to 0..288 so the 32 pixels stay in the line.
int ribbonRunStart(std::int16_t v);
// Lines 0 to 198 of the background buffer each get their run and are then
// copied whole onto the next line; line 199 is the copy of line 198.
void buildRibbon(Demo& demo, std::int16_t t);

}  // namespace zv::demo
