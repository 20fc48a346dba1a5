#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t kFrameBytes = 768 + 160 * 120;
constexpr std::size_t kFrames = 30;

std::vector<std::uint8_t> readFilm() {
  std::ifstream in(ZV_BUILD_DIR "/plitvek.qvf", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The DAC colour the demo sets for entry i of frame f: each stored component
// (blue, green, red) shown as its negative, 63 - byte / 4.
std::array<int, 3> shown(const std::vector<std::uint8_t>& film, std::size_t f, std::size_t i) {
  const std::uint8_t* bgr = &film[f * kFrameBytes + 3 * i];
  return {63 - bgr[2] / 4, 63 - bgr[1] / 4, 63 - bgr[0] / 4};
}

TEST(FilmAsset, HoldsThirtyFramesOfPaletteAndPixels) {
  EXPECT_EQ(readFilm().size(), kFrames * kFrameBytes) << "built beside the demo by filmgen";
}

// Entry 0 is the black around the film; the caption is drawn in entry 15,
// which the picture itself leaves to it so that the letters stand out.
TEST(FilmAsset, EveryFrameKeepsABlackBorderAndABrightCaptionColour) {
  auto film = readFilm();
  ASSERT_EQ(film.size(), kFrames * kFrameBytes);
  for (std::size_t f = 0; f < kFrames; ++f) {
    EXPECT_EQ(shown(film, f, 0), (std::array<int, 3>{0, 0, 0})) << "frame " << f;
    for (int c : shown(film, f, 15)) EXPECT_GE(c, 48) << "frame " << f;
    const std::uint8_t* pixels = &film[f * kFrameBytes + 768];
    EXPECT_EQ(std::count(pixels, pixels + 160 * 120, 15), 0) << "frame " << f;
  }
}

// The palette is stored blue, green, red: the tunnel's nearest rims of its
// first tile colour (entry 16) are cyan on screen, never the yellow that red
// and blue exchanged would give.
TEST(FilmAsset, PaletteIsStoredBlueGreenRed) {
  auto film = readFilm();
  ASSERT_EQ(film.size(), kFrames * kFrameBytes);
  for (std::size_t f = 0; f < kFrames; ++f) {
    const auto rgb = shown(film, f, 16);
    EXPECT_GE(rgb[2] - rgb[0], 24) << "frame " << f;
    EXPECT_GE(rgb[1] - rgb[0], 24) << "frame " << f;
  }
}

}  // namespace
