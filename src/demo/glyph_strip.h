#pragma once
// The scroller's off-screen text strip: glyphs enter it right of the visible
// 320 columns and scene 1 moves it left.
#include <array>
#include <cstdint>

namespace zv::demo {

// 8 rows of 341 bytes: 15 ink, 7 background of a written glyph, 0 never written.
struct GlyphStrip {
  static constexpr int kRows = 8;
  static constexpr int kWidth = 341;
  static constexpr std::uint8_t kInk = 15;
  static constexpr std::uint8_t kPaper = 7;
  std::array<std::uint8_t, kRows * kWidth> bytes{};

  std::uint8_t& at(int row, int column) { return bytes[static_cast<std::size_t>(row * kWidth + column)]; }
  std::uint8_t at(int row, int column) const { return bytes[static_cast<std::size_t>(row * kWidth + column)]; }
};

}  // namespace zv::demo
