#include "platform/host/scan_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zv::host {
namespace {

// Row y of the frame in colour y (mod 200 < 256); the DAC makes colour i red i
// mod 64 and green i / 64 + 1, so a pixel tells which row it came from.
std::unique_ptr<VgaPicture> rowPicture(std::uint8_t maxScanLine) {
  auto p = std::make_unique<VgaPicture>();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p->frame[y * 320 + x] = static_cast<std::uint8_t>(y);
  for (int i = 0; i < 256; ++i) {
    p->dac[3 * i] = static_cast<std::uint8_t>(i % 64);
    p->dac[3 * i + 1] = static_cast<std::uint8_t>(i / 64 + 1);
  }
  p->maxScanLine = maxScanLine;
  return p;
}

// The frame row a scan line shows, or -1 for black.
int rowOnLine(const std::vector<std::uint8_t>& rgb, int line, int x) {
  const std::uint8_t* px = &rgb[(std::size_t{320} * line + x) * 3];
  if (px[1] == 0) return -1;
  int red = 0;
  while (red < 64 && widenDac(static_cast<std::uint8_t>(red)) != px[0]) ++red;
  return (px[1] == widenDac(1) ? 0 : px[1] == widenDac(2) ? 64 : px[1] == widenDac(3) ? 128 : 192) + red;
}

struct RowCase {
  std::uint8_t maxScanLine;
  int line;
  int row;
};

TEST(ScanLines, EachLineShowsTheRowOfItsHeight) {
  const RowCase cases[] = {
      {0x41, 0, 0},   {0x41, 1, 0},   {0x41, 2, 1},   {0x41, 399, 199},  // two lines a row (bits 5-7 ignored)
      {0x01, 281, 140},
      {0x02, 0, 0},   {0x02, 2, 0},   {0x02, 3, 1},   {0x02, 399, 133},  // three lines a row
      {0x00, 199, 199}, {0x00, 200, -1}, {0x00, 399, -1},                // one line a row: black past row 199
  };
  std::vector<std::uint8_t> rgb(kScanRgbBytes);
  for (const auto& c : cases) {
    auto p = rowPicture(c.maxScanLine);
    renderScanLines(*p, std::span<std::uint8_t, kScanRgbBytes>(rgb.data(), kScanRgbBytes));
    EXPECT_EQ(rowOnLine(rgb, c.line, 0), c.row) << "CRTC 09h " << int(c.maxScanLine) << " line " << c.line;
    EXPECT_EQ(rowOnLine(rgb, c.line, 319), c.row);
  }
}

TEST(ScanLines, SixBitComponentsWidenToTheFullRange) {
  EXPECT_EQ(widenDac(0), 0);
  EXPECT_EQ(widenDac(63), 255);
  EXPECT_EQ(widenDac(32), 130);
  EXPECT_EQ(widenDac(42), 170);
}

}  // namespace
}  // namespace zv::host
