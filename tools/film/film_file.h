#pragma once
// The frame-film layout the demo plays: frame after frame, each a palette of
// 256 entries stored blue, green, red with 8-bit components, then 120 rows of
// 160 palette indices. The demo shows the palette as a negative (each 6-bit
// DAC component is 63 - stored / 4), so the stored bytes are the complement
// of the colours the pictures mean to show.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "film_art.h"

namespace zv::film {

constexpr int kPaletteBytes = kColors * 3;
constexpr int kFrameBytes = kPaletteBytes + kWidth * kHeight;

using FrameBytes = std::array<std::uint8_t, kFrameBytes>;

FrameBytes encodeFrame(const Picture& picture);
// The DAC colour the demo sets for entry i of a stored frame.
Shade shownColour(const FrameBytes& frame, int i);
// Writes the frames to path; false when the file cannot be written.
bool writeFilm(const std::string& path, const std::vector<FrameBytes>& frames);

}  // namespace zv::film
