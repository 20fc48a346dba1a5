#include "demo/pcx_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "demo/fake_pc.h"

namespace zv::demo {
namespace {

using testing::FakePc;

constexpr FarPtr kDestination{0x5000, 0};
constexpr std::uint8_t kUntouched = 0xEE;

// 768 palette bytes, every one different from its neighbours.
std::vector<std::uint8_t> testPalette() {
  std::vector<std::uint8_t> p(768);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return p;
}

// A picture: a header of zeros, the coded pixels, a marker, the palette and
// some bytes after it (so a palette counted back from the end would be wrong).
std::vector<std::uint8_t> picture(const std::vector<std::uint8_t>& pixels, std::uint8_t marker = 0x0C) {
  const auto palette = testPalette();
  std::vector<std::uint8_t> file(kPcxHeaderSize + pixels.size() + 1 + palette.size() + 16, 0xAB);
  std::fill_n(file.begin(), kPcxHeaderSize, 0);
  auto at = std::copy(pixels.begin(), pixels.end(), file.begin() + kPcxHeaderSize);
  *at++ = marker;
  std::copy(palette.begin(), palette.end(), at);
  return file;
}

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> coded;  // what follows the header, up to the palette
  std::uint16_t limit;
  std::vector<std::uint8_t> decoded;  // the destination afterwards; the byte after it is untouched
};

class PcxCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PcxCases, DecodesRunsAndFindsThePaletteBehindThem) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  for (std::uint32_t i = 0; i < 64; ++i) pc.m.memory().write8(kDestination.linear() + i, kUntouched);
  const auto file = picture(GetParam().coded);
  EXPECT_TRUE(DecodePcx(demo, file, kDestination, GetParam().limit));
  const auto& want = GetParam().decoded;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(pc.m.memory().read8(kDestination.linear() + static_cast<std::uint32_t>(i)), want[i]) << i;
  EXPECT_EQ(pc.m.memory().read8(kDestination.linear() + static_cast<std::uint32_t>(want.size())), kUntouched);
  const auto palette = testPalette();
  for (int j = 0; j < 256; ++j)
    ASSERT_EQ(pc.dac[j], (std::array<std::uint8_t, 3>{std::uint8_t(palette[3 * j] / 4), std::uint8_t(palette[3 * j + 1] / 4),
                                                       std::uint8_t(palette[3 * j + 2] / 4)}))
        << "entry " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PcxCases,
    ::testing::Values(
        // C0h is a run of none: it writes nothing and still takes the value byte.
        DecodeCase{"emptyRun", {0xC0, 0x55, 0x07, 0x08}, 1, {0x07, 0x08}},
        // Only both top bits make a run: 80h to BFh are literals.
        DecodeCase{"literalsWithTheTopBit", {0x80, 0xBF, 0x3F, 0xC1, 0xC5}, 3, {0x80, 0xBF, 0x3F, 0xC5}},
        DecodeCase{"longestRun", {0xFF, 0x11}, 62, std::vector<std::uint8_t>(63, 0x11)},
        // The limit is tested after whole runs only: limit 0 stops after the
        // first run that writes anything, which is cut at the one byte the
        // destination holds.
        DecodeCase{"limitZero", {0xC0, 0x01, 0xC3, 0x09}, 0, {0x09}},
        // A run that would pass limit + 1 bytes is cut there.
        DecodeCase{"runCutAtTheDestinationsEnd", {0xC2, 0x01, 0xC8, 0x02}, 4, {0x01, 0x01, 0x02, 0x02, 0x02}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Pcx, PaletteIsTakenWhateverTheMarkerHolds) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  const auto file = picture({0x01, 0x02}, 0x77);
  EXPECT_TRUE(DecodePcx(demo, file, kDestination, 1));
  EXPECT_EQ(pc.dac[255], (std::array<std::uint8_t, 3>{std::uint8_t((765 * 7 + 3) % 256 / 4), std::uint8_t((766 * 7 + 3) % 256 / 4),
                                                       std::uint8_t((767 * 7 + 3) % 256 / 4)}));
}

struct TruncatedCase {
  const char* name;
  std::size_t keep;  // bytes of the file that remain
  std::uint32_t written;
};

class PcxTruncated : public ::testing::TestWithParam<TruncatedCase> {};

TEST_P(PcxTruncated, ReadsNothingPastTheEndAndSaysSo) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  for (std::uint32_t i = 0; i < 64; ++i) pc.m.memory().write8(kDestination.linear() + i, kUntouched);
  auto file = picture({0xC4, 0x10, 0x20});
  file.resize(GetParam().keep);
  EXPECT_FALSE(DecodePcx(demo, file, kDestination, 4));
  std::uint32_t written = 0;
  for (std::uint32_t i = 0; i < 64; ++i) written += pc.m.memory().read8(kDestination.linear() + i) != kUntouched;
  EXPECT_EQ(written, GetParam().written);
  // Palette bytes that are missing count as 0.
  EXPECT_EQ(pc.dac[255], (std::array<std::uint8_t, 3>{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Ends, PcxTruncated,
                         ::testing::Values(TruncatedCase{"headerOnly", 100, 0}, TruncatedCase{"insideARun", 129, 0},
                                           TruncatedCase{"beforeTheLimit", 130, 4},
                                           TruncatedCase{"insideThePalette", 128 + 3 + 1 + 500, 5}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zv::demo
