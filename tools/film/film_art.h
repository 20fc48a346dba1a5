#pragma once
// The film's pictures: a tunnel of tiles flying toward the viewer and turning,
// lit by light rings that travel down it. Each frame is drawn from code; the
// 30 frames form a seamless loop.
#include <array>
#include <cstdint>

namespace zv::film {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFrames = 30;
constexpr int kColors = 256;

// A colour as the screen is meant to show it: three 6-bit DAC components.
struct Shade {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct Picture {
  std::array<Shade, kColors> palette{};
  std::array<std::uint8_t, kWidth * kHeight> pixels{};  // row after row, top first
};

// Frame f (0..kFrames-1) of the loop.
Picture drawPicture(int f);

}  // namespace zv::film
