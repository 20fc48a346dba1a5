#include "platform/vga.h"

#include <gtest/gtest.h>

#include "platform/memory_map.h"

namespace zv {
namespace {

using namespace vga_timing;

// Independent figures: 70.086 frames a second of 449 lines, the retrace on
// lines 412 and 413.
constexpr double kLineNs = 1e12 / 31'468'614.0;
constexpr double kFrameNs = 1e9 / 70.086;

double retraceStartNs(int frame) { return frame * kFrameNs + 412 * kLineNs; }

bool retraceBit(Machine& m) { return (m.in8(0x3DA) & 0x08) != 0; }

// The screen services' retrace wait: let a retrace under way pass, then wait
// for the next to begin. Returns the reads it took.
int waitRetrace(Machine& m) {
  int reads = 1;
  while (retraceBit(m)) ++reads;
  ++reads;
  while (!retraceBit(m)) ++reads;
  return reads;
}

TEST(VgaTiming, RetraceStartsAtLine412OfEveryFrameForTwoLines) {
  for (int frame : {0, 1, 69, 70, 7000}) {
    Nanos start = nextRetraceStart(static_cast<Nanos>(frame * kFrameNs));
    EXPECT_NEAR(static_cast<double>(start), retraceStartNs(frame), 1.0) << frame;
    EXPECT_FALSE(inRetrace(start - 1));
    EXPECT_TRUE(inRetrace(start));
    Nanos end = nextRetraceChange(start);
    EXPECT_NEAR(static_cast<double>(end - start), 2 * kLineNs, 1.0);
    EXPECT_TRUE(inRetrace(end - 1));
    EXPECT_FALSE(inRetrace(end));
    // The display is blank well before and after the retrace.
    EXPECT_TRUE(displayBlank(start - static_cast<Nanos>(10 * kLineNs)));
    EXPECT_TRUE(displayBlank(end + static_cast<Nanos>(10 * kLineNs)));
  }
}

struct WaitCase {
  const char* what;
  double startNs;    // where the clock is when the wait begins
  int frameReached;  // the frame whose retrace start ends the wait
};

class RetraceWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(RetraceWait, EndsAtTheStartOfTheNextRetrace) {
  const WaitCase& c = GetParam();
  Machine m;
  Vga vga(m);
  m.waitUntil(static_cast<Nanos>(c.startNs));
  int reads = waitRetrace(m);
  EXPECT_NEAR(static_cast<double>(m.now()), retraceStartNs(c.frameReached), 1.0);
  EXPECT_LE(reads, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Vga, RetraceWait,
    ::testing::Values(WaitCase{"AtPowerOn", 0, 0}, WaitCase{"InTheDisplay", 200 * kLineNs, 0},
                      WaitCase{"JustBeforeARetrace", retraceStartNs(3) - 5, 3},
                      WaitCase{"InTheMiddleOfARetrace", retraceStartNs(3) + kLineNs, 4},
                      WaitCase{"AtTheFirstInstantOfARetrace", retraceStartNs(3) + 1, 4},
                      WaitCase{"AfterARetrace", retraceStartNs(3) + 3 * kLineNs, 4}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(Vga, StatusReadsWithoutTimePassingStepFromEdgeToEdge) {
  Machine m;
  Vga vga(m);
  // Each (bit, clock after the read).
  std::vector<std::pair<bool, double>> seen;
  for (int i = 0; i < 5; ++i) {
    bool bit = retraceBit(m);
    seen.emplace_back(bit, static_cast<double>(m.now()));
  }
  EXPECT_EQ(seen[0], std::make_pair(false, 0.0));  // the first read shows the display as it is
  double edges[] = {0, retraceStartNs(0), retraceStartNs(0) + 2 * kLineNs, retraceStartNs(1),
                    retraceStartNs(1) + 2 * kLineNs};
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(seen[i].first, i % 2 == 1) << i;
    EXPECT_NEAR(seen[i].second, edges[i], 1.0) << i;
  }
  // After time has passed beyond the change, a read waits for nothing.
  m.waitUntil(static_cast<Nanos>(retraceStartNs(5) + 100 * kLineNs));
  Nanos before = m.now();
  EXPECT_FALSE(retraceBit(m));
  EXPECT_EQ(m.now(), before);
}

TEST(Vga, RetraceHandlerRunsAtEveryRetraceStart) {
  Machine m;
  Vga vga(m);
  std::vector<Nanos> at;
  vga.setRetraceHandler([&] { at.push_back(m.now()); });
  m.waitUntil(kNanosPerSecond);
  ASSERT_EQ(at.size(), 70u);  // 70.086 a second
  for (int f = 0; f < 70; ++f) EXPECT_NEAR(static_cast<double>(at[f]), retraceStartNs(f), 1.0);
  vga.setRetraceHandler({});
  m.waitUntil(2 * kNanosPerSecond);
  EXPECT_EQ(at.size(), 70u);
}

void writeDac(Machine& m, std::uint8_t index, std::initializer_list<std::uint8_t> components) {
  m.out8(0x3C8, index);
  for (auto c : components) m.out8(0x3C9, c);
}

std::array<std::uint8_t, 3> readDac(Machine& m, std::uint8_t index) {
  m.out8(0x3C7, index);
  return {m.in8(0x3C9), m.in8(0x3C9), m.in8(0x3C9)};
}

TEST(VgaDac, WritesAndReadsBackSixBitComponents) {
  Machine m;
  Vga vga(m);
  vga.setMode(Vga::kModeGraphics);
  writeDac(m, 250, {63, 63, 63});
  EXPECT_EQ(readDac(m, 250), (std::array<std::uint8_t, 3>{63, 63, 63}));
  // Only the low six bits are stored.
  writeDac(m, 7, {0xFF, 0x40, 0x81});
  EXPECT_EQ(vga.dacEntry(7), (std::array<std::uint8_t, 3>{63, 0, 1}));
  // The index moves on after each entry and wraps after 255.
  writeDac(m, 255, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(vga.dacEntry(255), (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(vga.dacEntry(0), (std::array<std::uint8_t, 3>{4, 5, 6}));
  m.out8(0x3C7, 255);
  for (int i = 0; i < 3; ++i) m.in8(0x3C9);
  EXPECT_EQ(m.in8(0x3C9), 4);  // reads move on to entry 0 likewise
  EXPECT_EQ(m.in8(0x3C7) & 3, 3);  // DAC state: reading
}

TEST(VgaDac, AnEntryChangesOnlyWhenAllThreeComponentsAreIn) {
  Machine m;
  Vga vga(m);
  vga.setMode(Vga::kModeGraphics);
  auto before = vga.dacEntry(20);
  writeDac(m, 20, {10, 11});
  EXPECT_EQ(vga.dacEntry(20), before);
  m.out8(0x3C9, 12);
  EXPECT_EQ(vga.dacEntry(20), (std::array<std::uint8_t, 3>{10, 11, 12}));
  auto palette = defaultGraphicsPalette();
  EXPECT_EQ(vga.dacEntry(21), (std::array<std::uint8_t, 3>{palette[63], palette[64], palette[65]}));
}

struct PaletteCase {
  int index;
  std::array<std::uint8_t, 3> rgb;
};

TEST(VgaModeSet, Mode13hLoadsTheDefaultPalette) {
  const PaletteCase cases[] = {
      {0, {0, 0, 0}},        {1, {0, 0, 42}},       {6, {42, 21, 0}},    // brown
      {7, {42, 42, 42}},     {8, {21, 21, 21}},     {15, {63, 63, 63}},
      {16, {0, 0, 0}},       {23, {24, 24, 24}},    {31, {63, 63, 63}},  // grey ramp
      {32, {0, 0, 63}},      {36, {63, 0, 63}},     {40, {63, 0, 0}},    // full circle
      {44, {63, 63, 0}},     {48, {0, 63, 0}},      {52, {0, 63, 63}},
      {55, {0, 16, 63}},     {56, {31, 31, 63}},    {80, {45, 45, 63}},  // paler circles
      {104, {0, 0, 28}},     {113, {28, 7, 0}},     {176, {0, 0, 16}},   // darker ones
      {247, {11, 12, 16}},   {248, {0, 0, 0}},      {255, {0, 0, 0}},
  };
  Machine m;
  Vga vga(m);
  writeDac(m, 40, {1, 2, 3});
  vga.setMode(Vga::kModeGraphics);
  for (const auto& c : cases) EXPECT_EQ(readDac(m, static_cast<std::uint8_t>(c.index)), c.rgb) << c.index;
}

TEST(VgaModeSet, ClearsTheFrameAndSetsTheRowHeight) {
  Machine m;
  Vga vga(m);
  auto frame = m.memory().span(memory_map::kVgaFrame, 64000);
  std::fill(frame.begin(), frame.end(), std::uint8_t{0x5A});
  vga.setMode(Vga::kModeGraphics, /*keepMemory=*/true);
  EXPECT_EQ(frame[12345], 0x5A);
  vga.setMode(Vga::kModeGraphics);
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(vga.maxScanLine(), 0x41);  // two scan lines a row (and line compare bit 9)
  vga.setMode(Vga::kModeText);
  EXPECT_EQ(vga.maxScanLine(), 0x4F);  // 16-line characters
  EXPECT_EQ(m.memory().read16(0xB8000), 0x0720);
}

TEST(VgaCrtc, RegistersAreWholeBytesAndTheTimingOnesAreProtected) {
  Machine m;
  Vga vga(m);
  vga.setMode(Vga::kModeGraphics);
  m.out8(0x3D4, 0x09);
  m.out8(0x3D5, 0x02);
  EXPECT_EQ(m.in8(0x3D5), 0x02);
  EXPECT_EQ(vga.picture().maxScanLine, 0x02);
  m.out8(0x3D5, 0xE1);
  EXPECT_EQ(vga.maxScanLine(), 0xE1);
  // 11h bit 7 is set by the mode: 00h-07h keep their values.
  m.out8(0x3D4, 0x06);
  m.out8(0x3D5, 0x00);
  EXPECT_EQ(vga.crtc(6), 0xBF);
  m.out8(0x3D4, 0x11);
  m.out8(0x3D5, 0x0E);
  m.out8(0x3D4, 0x06);
  m.out8(0x3D5, 0x00);
  EXPECT_EQ(vga.crtc(6), 0x00);
  // Indexes beyond the last register go nowhere.
  m.out8(0x3D4, 0x40);
  m.out8(0x3D5, 0x12);
  EXPECT_EQ(m.in8(0x3D5), 0xFF);
}

TEST(Vga, PictureHoldsFrameDacAndRowHeight) {
  Machine m;
  Vga vga(m);
  vga.setMode(Vga::kModeGraphics);
  m.memory().write8(memory_map::kVgaFrame + 63999, 0x77);
  writeDac(m, 255, {1, 2, 3});
  VgaPicture p = vga.picture();
  EXPECT_EQ(p.frame[63999], 0x77);
  EXPECT_EQ(p.dac[765], 1);
  EXPECT_EQ(p.dac[767], 3);
  EXPECT_EQ(p.maxScanLine, 0x41);
  EXPECT_EQ(VgaPicture::kRecordBytes, 64769u);
}

}  // namespace
}  // namespace zv
