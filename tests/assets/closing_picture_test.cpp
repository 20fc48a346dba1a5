// The closing picture linked into the program: a 320x200 PCX whose pixel data
// a decoder that never splits a run and stops after the run reaching the
// 64,000th byte reads exactly, followed by the marker and the palette.
#include "assets/closing_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

constexpr std::size_t kPixels = 64000;

struct Decoded {
  std::vector<std::uint8_t> pixels;
  std::size_t lastRun = 0;   // length of the run that ended the pixel data
  std::size_t end = 0;       // offset of the first byte after the pixel data
};

Decoded decode(const std::uint8_t* file, std::size_t size) {
  Decoded d;
  std::size_t at = 128;
  while (d.pixels.size() < kPixels && at < size) {
    std::uint8_t value = file[at++];
    std::size_t length = 1;
    if (value >= 0xC0 && at < size) {
      length = value & 0x3F;
      value = file[at++];
    }
    d.pixels.insert(d.pixels.end(), length, value);
    if (length > 0) d.lastRun = length;
  }
  d.end = at;
  return d;
}

struct Colour {
  int r, g, b;
};

class ClosingPicture : public ::testing::Test {
 protected:
  const std::uint8_t* file = zv::assets::kClosingPicture;
  const std::size_t size = zv::assets::kClosingPictureSize;
  const Decoded decoded = decode(file, size);

  // Palette entry as the DAC gets it: 8-bit components divided by 4.
  Colour colourAt(std::size_t pixel) const {
    const std::size_t p = decoded.end + 1 + 3 * decoded.pixels[pixel];
    return {file[p] / 4, file[p + 1] / 4, file[p + 2] / 4};
  }
};

TEST_F(ClosingPicture, HeaderDescribesOne320x200PlaneOf8BitPixels) {
  std::array<std::uint8_t, 128> expected{};
  expected[0] = 10, expected[1] = 5, expected[2] = 1, expected[3] = 8;
  expected[8] = 319 & 0xFF, expected[9] = 319 >> 8, expected[10] = 199;
  expected[65] = 1, expected[66] = 320 & 0xFF, expected[67] = 320 >> 8, expected[68] = 1;
  ASSERT_GT(size, 128u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file));
}

TEST_F(ClosingPicture, PixelDataEndsExactlyAtTheLastPixelWithASingleByteRun) {
  EXPECT_EQ(decoded.pixels.size(), kPixels);
  EXPECT_EQ(decoded.lastRun, 1u);
}

TEST_F(ClosingPicture, MarkerAndPaletteFollowThePixelDataAndEndTheFile) {
  ASSERT_LT(decoded.end, size);
  EXPECT_EQ(file[decoded.end], 0x0C);
  EXPECT_EQ(size, decoded.end + 1 + 768);
}

TEST_F(ClosingPicture, FileBesideTheProgramHoldsTheEmbeddedBytes) {
  std::ifstream in(ZV_BUILD_DIR "/closing.pcx", std::ios::binary);
  ASSERT_TRUE(in) << "closing.pcx missing from the build directory";
  const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), file, file + size));
}

// Many palette entries are in use, and no two of them fall together when the
// DAC drops the two low bits of each component.
TEST_F(ClosingPicture, UsedPaletteEntriesAreDistinctSixBitColours) {
  ASSERT_EQ(decoded.pixels.size(), kPixels);
  std::set<std::uint8_t> used(decoded.pixels.begin(), decoded.pixels.end());
  std::set<int> colours;
  for (std::uint8_t index : used) {
    const std::size_t p = decoded.end + 1 + 3 * index;
    colours.insert(file[p] / 4 << 12 | file[p + 1] / 4 << 6 | file[p + 2] / 4);
  }
  EXPECT_GE(used.size(), 150u);
  EXPECT_EQ(colours.size(), used.size());
}

TEST_F(ClosingPicture, BrownPaperWithAWhiteTitleCentredInTheMiddleBand) {
  ASSERT_EQ(decoded.pixels.size(), kPixels);
  std::size_t brown = 0, white = 0;
  int left = 320, right = -1, top = 200, bottom = -1;
  for (std::size_t i = 0; i < kPixels; ++i) {
    const Colour c = colourAt(i);
    if (c.r > c.g && c.g > c.b && c.r - c.b >= 6) ++brown;
    if (std::min({c.r, c.g, c.b}) >= 60) {
      ++white;
      const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_GE(brown, kPixels * 85 / 100);
  EXPECT_GE(white, 1500u);
  EXPECT_GE(top, 70);
  EXPECT_LE(bottom, 130);
  EXPECT_NEAR((left + right) / 2.0, 159.5, 4.0);
  EXPECT_NEAR((top + bottom) / 2.0, 99.5, 4.0);
  EXPECT_GE(right - left, 200);  // large lettering across most of the width
}

}  // namespace
