/*
 * Checks where samples land in card memory and how far each of its four banks counts as filled
 * afterwards. The placement functions read and update cardBankFill in the player's song and write
 * the chosen address into the sample record, or kNoPlace when nothing fits. XM placement leaves
 * the fills unrounded, so roundBankFills has to run before the next sample; linear placement, for
 * MOD and S3M, rounds by itself and treats the banks as one stretch. The table tests set the
 * fills, place one sample and compare the record and the fills with the row.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/loader/sample_upload.h"
#include "player/module_player.h"
#include "case_names.h"

namespace zv::player {
namespace {

using Fills = std::array<std::uint32_t, 4>;

// Uploading by DMA or by port writes changes only the rounding here: 32 bytes with DMA, 2 with
// ports for XM samples, none with ports for linear ones.
struct Player {
  explicit Player(bool dma, Fills fills = {}) {
    player.upload.uploadByDma = dma ? 1 : 0;
    player.song.cardBankFill = fills;
  }
  Machine machine;
  DataArea data;
  // Must stay below machine and data: members are built in declaration order, and the player is
  // constructed from both.
  ModulePlayer player{machine, data};
};

// The end is the offset just behind the data, so an 8-bit sample with end 100 takes 101 bytes:
// offsets 0 to 99 and one sealing value.
SampleRecord sample(std::uint32_t end, std::uint8_t width = kWidth8, std::uint32_t loopStart = 0) {
  SampleRecord s;
  s.sampleEnd = s.sampleLength = end;
  s.loopStart = loopStart;
  s.sampleWidth = width;
  return s;
}

// --- XM: one sample at a time, fills rounded after each

TEST(XmPlacement, EightBitSamplesFollowEachOtherWithTheUploadsRounding) {
  struct Case {
    bool dma;
    std::vector<std::uint32_t> addresses;
  };
  // With DMA, 0 + 101 rounds up to 128, and 128 + 1001 = 1129 rounds up to 1152. With ports, 101
  // becomes 102, and 102 + 1001 = 1103 becomes 1104.
  for (const Case& c : {Case{true, {0, 128, 1152}}, Case{false, {0, 102, 1104}}}) {
    Player p(c.dma);
    std::vector<std::uint32_t> got;
    for (std::uint32_t end : {100u, 1000u, 10u}) {
      SampleRecord s = sample(end);
      EXPECT_TRUE(placeXmSample(p.player, s));
      // The next sample starts at the bank's fill, so without this step the second address would
      // be 101 in both modes.
      roundBankFills(p.player);
      got.push_back(s.cardAddress);
    }
    EXPECT_EQ(got, c.addresses) << "dma " << c.dma;
  }
}

// An address of kNoPlace also means that the call has to return false. Width and end are expected
// values too, because placement may turn a 16-bit sample into an 8-bit one.
struct XmCase {
  const char* what;
  Fills before;
  SampleRecord in;
  std::uint32_t address;
  Fills after;  // before rounding
  std::uint8_t width;
  std::uint32_t end;
};

class XmPlacementCases : public testing::TestWithParam<XmCase> {};

TEST_P(XmPlacementCases, PlaceTheSample) {
  const XmCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Player p(true, c.before);
  SampleRecord s = c.in;
  EXPECT_EQ(placeXmSample(p.player, s), c.address != kNoPlace);
  EXPECT_EQ(s.cardAddress, c.address);
  EXPECT_EQ(p.player.song.cardBankFill, c.after);
  EXPECT_EQ(s.sampleWidth, c.width);
  EXPECT_EQ(s.sampleEnd, c.end);
}

// Running on from 0x3FFF0, 101 bytes put 16 into bank 0 and 85 into bank 1. A 16-bit sample needs
// its end plus 2 within one bank; 300002 bytes exceed 0x40000, so its offsets are halved and it
// takes 150001. That change stays in the record even when no place is found, as the full card
// shows with width 2 and end 50. For end 0xFFFFFFFF, adding the sealing byte in 32 bits would wrap
// to 0, yet it must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmPlacementCases,
    testing::Values(
        XmCase{"runs on into the empty bank 1", {0x3FFF0, 0, 0, 0}, sample(100), 0x3FFF0, {0x40000, 85, 0, 0}, 0, 100},
        XmCase{"bank 1 holds data: whole into bank 1", {0x3FFF0, 0x100, 0, 0}, sample(100), 0x40100,
               {0x3FFF0, 0x165, 0, 0}, 0, 100},
        XmCase{"16-bit takes its end + 2", {0, 0, 0, 0}, sample(1000, kWidth16), 0, {1002, 0, 0, 0}, 1, 1000},
        XmCase{"16-bit never crosses a bank", {0x3FF00, 0, 0, 0}, sample(0x200, kWidth16), 0x40000,
               {0x3FF00, 0x202, 0, 0}, 1, 0x200},
        XmCase{"16-bit too large for any bank goes as 8-bit", {0, 0, 0, 0}, sample(300000, kWidth16, 1000), 0,
               {150001, 0, 0, 0}, 2, 150000},
        XmCase{"8-bit over a whole bank runs into the next", {0, 0, 0, 0}, sample(300000), 0,
               {0x40000, 300001 - 0x40000, 0, 0}, 0, 300000},
        XmCase{"more than the next bank holds: no place", {0, 0, 0, 0}, sample(600000), kNoPlace, {0, 0, 0, 0}, 0,
               600000},
        XmCase{"bank 3 cannot run on", {0x40000, 0x40000, 0x40000, 0x3FFF0}, sample(100), kNoPlace,
               {0x40000, 0x40000, 0x40000, 0x3FFF0}, 0, 100},
        XmCase{"full card, 16-bit sample", {0x40000, 0x40000, 0x40000, 0x40000}, sample(100, kWidth16), kNoPlace,
               {0x40000, 0x40000, 0x40000, 0x40000}, 2, 50},
        XmCase{"end beyond any size", {0, 0, 0, 0}, sample(0xFFFFFFFF), kNoPlace, {0, 0, 0, 0}, 0, 0xFFFFFFFF},
        // Exact fits: the sample's last byte (or word) is the bank's last.
        XmCase{"16-bit exactly fills the room of bank 0", {0x3FF00, 0, 0, 0}, sample(0xFE, kWidth16), 0x3FF00,
               {0x40000, 0, 0, 0}, 1, 0xFE},
        XmCase{"8-bit exactly fills bank 0 before a bank with data", {0x3FF00, 0x10, 0, 0}, sample(0xFF), 0x3FF00,
               {0x40000, 0x10, 0, 0}, 0, 0xFF},
        XmCase{"8-bit run-on exactly fills bank 1", {0x3FF00, 0, 0, 0}, sample(0x400FF), 0x3FF00,
               {0x40000, 0x40000, 0, 0}, 0, 0x400FF},
        XmCase{"8-bit run-on one byte over bank 1 starts in bank 1", {0x3FF00, 0, 0, 0}, sample(0x40100), 0x40000,
               {0x3FF00, 0x40000, 0x101, 0}, 0, 0x40100}),
    zv::names::ByWhat());

// Odd offsets round down: length 300003 becomes 150001 and loop start 1001 becomes 500. Length and
// end differ here, so halving one and copying it to the other would show.
TEST(XmPlacement, KeptAsEightBitHalvesEveryOffset) {
  Player p(false);
  SampleRecord s = sample(300000, kWidth16, 1001);
  s.sampleLength = 300003;
  placeXmSample(p.player, s);
  EXPECT_EQ(s.sampleWidth, kWidth16As8);
  EXPECT_EQ(s.sampleEnd, 150000u);
  EXPECT_EQ(s.sampleLength, 150001u);
  EXPECT_EQ(s.loopStart, 500u);
}

// 0x3FFF1 rounds up to exactly 0x40000, the size of a bank, while an already full bank and an
// empty one stay as they are.
TEST(XmPlacement, RoundingNeverPassesABanksEnd) {
  Player p(true, {0x3FFF1, 1, 0x40000, 0});
  roundBankFills(p.player);
  EXPECT_EQ(p.player.song.cardBankFill, (Fills{0x40000, 32, 0x40000, 0}));
}

// --- MOD and S3M: behind everything so far

struct LinearCase {
  bool dma;
  Fills before;
  std::uint32_t end;
  std::uint32_t address;
  Fills after;
};

// Address and fills are checked without a call to roundBankFills, so the fills after placement
// must already include any rounding.
class LinearPlacementCases : public testing::TestWithParam<LinearCase> {};

TEST_P(LinearPlacementCases, PlaceTheSample) {
  const LinearCase& c = GetParam();
  Player p(c.dma, c.before);
  SampleRecord s = sample(c.end);
  EXPECT_EQ(placeLinearSample(p.player, s), c.address != kNoPlace);
  EXPECT_EQ(s.cardAddress, c.address);
  EXPECT_EQ(p.player.song.cardBankFill, c.after);
}

// The address is the sum of the fills. From 0x3FF00, 0x40101 bytes end at 0x80001, which DMA
// rounds to 0x80020: two full banks and 0x20 in the third. Near the end of memory 0x100 bytes are
// left: end 0xE0 needs 0xE1, rounded to 0x100, and fits; end 0x100 needs 0x101 and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinearPlacementCases,
    testing::Values(LinearCase{true, {0, 0, 0, 0}, 100, 0, {128, 0, 0, 0}},
                    LinearCase{false, {0, 0, 0, 0}, 100, 0, {101, 0, 0, 0}},
                    LinearCase{false, {101, 0, 0, 0}, 1000, 101, {1102, 0, 0, 0}},
                    // Runs straight through the banks.
                    LinearCase{true, {0x3FF00, 0, 0, 0}, 0x40100, 0x3FF00, {0x40000, 0x40000, 0x20, 0}},
                    // Ends exactly at the end of card memory.
                    LinearCase{false, {0x40000, 0x40000, 0x40000, 0x3FF00}, 0xFF, 0xFFF00,
                               {0x40000, 0x40000, 0x40000, 0x40000}},
                    // One byte too many (its sealing value included): no place, nothing changes.
                    LinearCase{false, {0x40000, 0x40000, 0x40000, 0x3FF00}, 0x100, kNoPlace,
                               {0x40000, 0x40000, 0x40000, 0x3FF00}},
                    // With DMA the end rounds up to 32: still inside, or just outside.
                    LinearCase{true, {0x40000, 0x40000, 0x40000, 0x3FF00}, 0xE0, 0xFFF00,
                               {0x40000, 0x40000, 0x40000, 0x40000}},
                    LinearCase{true, {0x40000, 0x40000, 0x40000, 0x3FF00}, 0x100, kNoPlace,
                               {0x40000, 0x40000, 0x40000, 0x3FF00}}),
[](const testing::TestParamInfo<LinearCase>& i) {
  char name[64];
  // GoogleTest needs unique names of letters, digits and underscores, so a new row must differ in
  // mode, sum of fills or end.
  std::snprintf(name, sizeof name, "%s_from%X_end%X", i.param.dma ? "dma" : "ports",
                static_cast<unsigned>(i.param.before[0] + i.param.before[1] + i.param.before[2] + i.param.before[3]),
                static_cast<unsigned>(i.param.end));
  return std::string(name);
});

// The refused sample must leave the fills alone: 0x100 bytes are still free at 0xFFF00, and the
// small one takes 0x80 of them.
TEST(LinearPlacement, ASampleWithoutPlaceLeavesRoomForASmallerOne) {
  Player p(false, {0x40000, 0x40000, 0x40000, 0x3FF00});
  SampleRecord big = sample(0x1000);
  SampleRecord small = sample(0x7F);
  EXPECT_FALSE(placeLinearSample(p.player, big));
  EXPECT_TRUE(placeLinearSample(p.player, small));
  EXPECT_EQ(small.cardAddress, 0xFFF00u);
}

}  // namespace
}  // namespace zv::player
