/*
 * Runs ScreenServices against FakePc, a simulated machine, and looks for the effect in that
 * machine: its memory, DAC and CRTC registers, recorded port accesses, mode sets or number of
 * status reads. Tests build their own machine, so nothing carries over between them. The buffer
 * tests call prepare before the service, because it lays down the old values that changedBytes
 * compares with.
 */
#include "screen/screen_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "demo/fake_pc.h"
#include "case_names.h"

namespace zv::screen {
namespace {

using testing::FakePc;

constexpr FarPtr kSource{0x2000, 0x0000};
constexpr FarPtr kDestination{0x3000, 0x0000};
constexpr std::uint8_t kUntouched = 0xEE;

// Source bytes: 1 to 200 over and over, never the untouched value.
std::uint8_t sourceByte(std::uint32_t i) { return static_cast<std::uint8_t>(i % 200 + 1); }

void prepare(FakePc& pc) {
  // 400 bytes is more than the largest count tested, 322, so a move running a little past its
  // expected end still lands on prepared bytes and shows.
  for (std::uint32_t i = 0; i < 400; ++i) {
    pc.m.memory().write8(kSource.linear() + i, sourceByte(i));
    pc.m.memory().write8(kDestination.linear() + i, kUntouched);
  }
}

// Bytes of the destination that no longer hold their old value.
std::uint32_t changedBytes(FakePc& pc) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < 400; ++i) n += pc.m.memory().read8(kDestination.linear() + i) != kUntouched;
  return n;
}

struct CountCase {
  std::uint16_t count;
  std::uint32_t moved;
};

class BufferCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(BufferCounts, CopyMovesWholeUnitsOnly) {
  FakePc pc;
  prepare(pc);
  ScreenServices(pc.m).CopyBuffer(kSource, kDestination, GetParam().count);
  // The total does not say which bytes changed. The loop below finds the leading ones correct, so
  // together they rule out a write further on in the 400 bytes.
  EXPECT_EQ(changedBytes(pc), GetParam().moved);
  for (std::uint32_t i = 0; i < GetParam().moved; ++i)
    ASSERT_EQ(pc.m.memory().read8(kDestination.linear() + i), sourceByte(i));
}

TEST_P(BufferCounts, FillWritesWholeUnitsOnly) {
  FakePc pc;
  prepare(pc);
  ScreenServices(pc.m).FillBuffer(kDestination, GetParam().count, 0x5A);
  EXPECT_EQ(changedBytes(pc), GetParam().moved);
  for (std::uint32_t i = 0; i < GetParam().moved; ++i) ASSERT_EQ(pc.m.memory().read8(kDestination.linear() + i), 0x5A);
}

// Counts are in bytes and a unit is four: 322 / 4 gives 80 units, so 320 bytes move and the odd 2
// are dropped.
INSTANTIATE_TEST_SUITE_P(Counts, BufferCounts,
                         ::testing::Values(CountCase{0, 0}, CountCase{1, 0}, CountCase{2, 0}, CountCase{3, 0},
                                           CountCase{4, 4}, CountCase{322, 320}),
[](const ::testing::TestParamInfo<CountCase>& i) { return "count" + std::to_string(i.param.count); });

TEST(ScreenServices, CopyIntoTheSourceAboveMovesUnitByUnit) {
  // The destination starts one unit inside the source: each unit read has
  // already been written, so the first unit repeats, as the string copy does.
  FakePc pc;
  prepare(pc);
  ScreenServices(pc.m).CopyBuffer(kSource, FarPtr{kSource.segment, 4}, 12);
  // Offset 8 must read 1, taken from offset 4 after that was overwritten; a copy that preserved
  // overlapping data would put 5 there.
  for (std::uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(pc.m.memory().read8(kSource.linear() + i), static_cast<std::uint8_t>(i % 4 + 1)) << i;
}

TEST(ScreenServices, CopyWrapsAtTheEndOfItsSegment) {
  FakePc pc;
  prepare(pc);
  ScreenServices(pc.m).CopyBuffer(kSource, FarPtr{kDestination.segment, 0xFFFC}, 8);
  EXPECT_EQ(pc.m.memory().read8(kDestination.linear() + 0xFFFC), 1);
  EXPECT_EQ(pc.m.memory().read8(kDestination.linear()), 5);  // offset 0 of the same segment
  // This byte lies beyond the segment and outside what prepare fills; a copy that carried on
  // linearly would leave 5 here.
  EXPECT_EQ(pc.m.memory().read8(kDestination.linear() + 0x10000), 0);
}

struct RetraceCase {
  const char* name;
  std::vector<std::uint8_t> status;  // values of 3DAh, read by read
  // Includes the read that first sees bit 3 set after a read that saw it clear. In "otherBits",
  // 0xF7 has that bit clear, so only 0x09, the third read, ends the wait.
  int readsUntilReturn;
};

class WaitRetraceCases : public ::testing::TestWithParam<RetraceCase> {};

TEST_P(WaitRetraceCases, ReturnsAtTheStartOfTheNextRetrace) {
  FakePc pc;
  pc.statusScript = GetParam().status;
  ScreenServices(pc.m).WaitRetrace();
  EXPECT_EQ(pc.statusReads, GetParam().readsUntilReturn);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, WaitRetraceCases,
    ::testing::Values(RetraceCase{"display", {0x00, 0x00, 0x00, 0x08, 0x08}, 4},
                      // A retrace under way is let pass: the following one counts.
                      RetraceCase{"midRetrace", {0x08, 0x08, 0x00, 0x00, 0x08, 0x08}, 5},
                      // Other bits of the register do not count.
                      RetraceCase{"otherBits", {0x01, 0xF7, 0x09}, 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ScreenServices, SetColorWritesIndexThenRedGreenBlue) {
  FakePc pc;
  std::vector<PortAccess> writes;
  pc.m.portBus().setRecorder([&](const PortAccess& a) { writes.push_back(a); });
  // A neighbour with known values, to show a write that lands one entry too low.
  pc.dac[249] = {1, 2, 3};
  ScreenServices(pc.m).SetColor(250, 63, 62, 61);
  using K = PortAccess::Kind;
  EXPECT_EQ(writes, (std::vector<PortAccess>{{K::Out8, 0x3C8, 250}, {K::Out8, 0x3C9, 63}, {K::Out8, 0x3C9, 62},
                                             {K::Out8, 0x3C9, 61}}));
  EXPECT_EQ(pc.dac[250], (std::array<std::uint8_t, 3>{63, 62, 61}));
  EXPECT_EQ(pc.dac[249], (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST(ScreenServices, MaxScanLineWritesCrtcRegisterNine) {
  FakePc pc;
  ScreenServices(pc.m).SetMaxScanLine(2);
  EXPECT_EQ(pc.crtc[9], 2);
  // Going from 2 down to 1 shows that the value is replaced: merging the bits would leave 3.
  ScreenServices(pc.m).SetMaxScanLine(1);
  EXPECT_EQ(pc.crtc[9], 1);
}

TEST(ScreenServices, ModeSetAndFontPointerGoThroughTheVideoBios) {
  FakePc pc;
  ScreenServices s(pc.m);
  s.SetVideoMode(0x13);
  s.SetVideoMode(0x03);
  EXPECT_EQ(pc.modeSets, (std::vector<std::uint8_t>{0x13, 0x03}));
  EXPECT_EQ(s.GetFontTable(), FakePc::kFont);
}

}  // namespace
}  // namespace zv::screen
