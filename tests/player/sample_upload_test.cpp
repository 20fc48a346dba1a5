/*
 * Checks the way of sample data from the transfer buffer in PC memory to the emulated card's DRAM,
 * and the value that is then written behind each sample's end. Rig joins machine, DMA controller,
 * card and player, and records port accesses so that tests can see which transfers were programmed
 * as well as which bytes arrived. The order is place, upload, seal: sealSampleEnds finds the
 * samples through the instrument records and takes the value it copies from the card itself. The
 * last tests run that whole sequence, first on small samples and then on a real module, with port
 * writes and with several DMA channels.
 */
#include "player/loader/sample_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/data_area.h"
#include "platform/dma.h"
#include "platform/gf1/gf1.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "platform/pc.h"
#include "player/loader/loader_front_end.h"
#include "player/module_player.h"
#include "case_names.h"

namespace zv::player {
namespace {

constexpr std::uint16_t kBase = 0x220;
constexpr std::uint8_t kUntouched = 0xEE;

// A prepared card on the bus, its DRAM filled with a marker, and the
// TransferBuffer holding a pattern. dmaChannel 0 uploads by port writes.
struct Rig {
  explicit Rig(std::uint16_t dmaChannel, bool withCard = true) {
    // Without this the card stays off the bus and no one serves the DMA channel, which is how the
    // test of the endless transfer gets its hang.
    if (withCard) gf1.configure(kBase);
    player.card.cardPort = kBase;
    player.card.cardDma = dmaChannel;
    player.card.cardIrq = 5;
    player.upload.uploadByDma = dmaChannel ? 1 : 0;
    prepareCard(player);
    // Comes after prepareCard, so whatever that leaves in DRAM is covered and a byte that still
    // holds the marker counts as unwritten.
    std::fill(gf1.dram().begin(), gf1.dram().end(), kUntouched);
    for (std::uint32_t i = 0; i < 0x10000; ++i) machine.memory().write8(memory_map::kTransferBuffer + i, pattern(i));
    // Set last, so the accesses of prepareCard are not counted. The lambda keeps a pointer to this
    // Rig, which therefore has to stay where it was built.
    machine.portBus().setRecorder([this](const PortAccess& a) { record(a); });
  }
  // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts each round, so pattern(0) is
  // 0 but pattern(256) is 1, and data displaced by 256 bytes are noticed.
  static std::uint8_t pattern(std::uint32_t i) { return static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF); }
  // Replaces only the first bytes of the buffer; behind them the pattern from the constructor
  // remains.
  void setBuffer(const std::vector<std::uint8_t>& bytes) {
    machine.memory().copyIn(memory_map::kTransferBuffer, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  std::vector<std::uint8_t> dram(std::uint32_t at, std::uint32_t n) {
    return {gf1.dram().begin() + at, gf1.dram().begin() + at + n};
  }

  // The DMA transfers the player started: card start register (42h) and the
  // controller's count register, in order.
  struct Started {
    // The count is as the controller takes it, one less than the number of units: 1023 means 1024
    // bytes on channels 1 and 3, but 1024 words on channels 5 and 7.
    std::uint16_t cardStart, count;
    bool operator==(const Started&) const = default;
  };
  void record(const PortAccess& a) {
    ++accesses;
    // Card registers are reached in two steps, the number through base + 0x103 and then the value
    // through base + 0x104, so the last number written has to be remembered.
    if (a.kind == PortAccess::Kind::Out8 && a.port == kBase + 0x103) selected = a.value;
    // A transfer is noted when its card address is written, with the count seen up to then; the
    // controller must therefore be programmed before the card.
    if (a.kind == PortAccess::Kind::Out16 && a.port == kBase + 0x104 && selected == 0x42) {
      transfers.push_back({a.value, pendingCount});
    }
    // The count port of the channel in use, low byte then high byte.
    static constexpr std::uint8_t countPort[8] = {0x01, 0x03, 0x05, 0x07, 0xC2, 0xC6, 0xCA, 0xCE};
    if (a.kind == PortAccess::Kind::Out8 && a.port == countPort[player.card.cardDma & 7]) {
      // The 16-bit count comes through one 8-bit port in two writes. For 1023 the first write
      // gives 0xFF and the second adds 0x03 << 8, making 0x3FF; the toggle is then ready for the
      // next pair.
      pendingCount = countHigh ? static_cast<std::uint16_t>(pendingCount | (a.value << 8)) : a.value;
      countHigh = !countHigh;
    }
  }

  Machine machine;
  Dma dma{machine};
  Gf1 gf1{machine, dma};
  DataArea data;
  // Stays below machine, dma, gf1 and data, since each member is built from ones declared above
  // it.
  ModulePlayer player{machine, data};
  std::vector<Started> transfers;
  std::uint16_t selected = 0, pendingCount = 0;
  bool countHigh = false;
  int accesses = 0;
};

// --- sign conversion: unsigned data arrive with the top bit of each value flipped

struct FlipCase {
  std::uint16_t dma;
  bool width16;
  std::vector<std::uint8_t> in, out;
};

class FlipSign : public testing::TestWithParam<FlipCase> {};

TEST_P(FlipSign, InvertsTheTopBitOfEveryValue) {
  const FlipCase& c = GetParam();
  Rig rig(c.dma);
  rig.setBuffer(c.in);
  // The last argument asks for the sign flip. Address 0x1000 keeps the data clear of the first
  // card bytes, which the priming transfers may change.
  ASSERT_TRUE(uploadBlock(rig.player, 0x1000, static_cast<std::uint32_t>(c.in.size()), c.width16, true));
  EXPECT_EQ(rig.dram(0x1000, static_cast<std::uint32_t>(c.out.size())), c.out);
}

// 16-bit values lie low byte first, so only every second byte changes: 34 12 is 0x1234 and becomes
// 0x9234, stored as 34 92. In 8-bit data each byte changes, 0x12 to 0x92.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlipSign,
    testing::Values(FlipCase{0, false, {0x00, 0xFF, 0x12, 0x80}, {0x80, 0x7F, 0x92, 0x00}},
                    FlipCase{0, true, {0x00, 0x00, 0xFF, 0xFF, 0x34, 0x12}, {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x92}},
                    FlipCase{1, false, {0x00, 0xFF, 0x12, 0x80}, {0x80, 0x7F, 0x92, 0x00}},
                    FlipCase{5, true, {0x00, 0x00, 0xFF, 0xFF, 0x34, 0x12}, {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x92}}),
[](const ::testing::TestParamInfo<FlipCase>& i) {
  return std::string(i.param.width16 ? "bits16" : "bits8") + (i.param.dma ? "_dma" + std::to_string(i.param.dma) : "_ports");
});

// --- where the bytes go

struct BlockCase {
  const char* what;
  std::uint16_t dma;
  std::uint32_t address, count;
  bool width16;
  // Differs from count in two ways: an odd DMA count of 1001 moves 1002 bytes, and a block that
  // reaches the end of card memory is cut, as 32 bytes at 0xFFFF0 become 16.
  std::uint32_t written;  // bytes that arrive (an odd DMA count moves one more)
  std::vector<Rig::Started> transfers;  // after the four priming transfers
};

class UploadBlock : public testing::TestWithParam<BlockCase> {};

TEST_P(UploadBlock, BytesArriveWhereAskedAndNowhereElse) {
  const BlockCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Rig rig(c.dma);
  ASSERT_TRUE(uploadBlock(rig.player, c.address, c.count, c.width16, false));

  const auto& dram = rig.gf1.dram();
  for (std::uint32_t i = 0; i < c.written; ++i) {
    ASSERT_EQ(dram[c.address + i], Rig::pattern(i)) << "byte " << i;
  }
  // The priming transfers may touch the first four bytes of card memory.
  const std::uint32_t from = c.dma ? 4 : 0;
  for (std::uint32_t a = from; a < Gf1::kDramSize; ++a) {
    // Outside the requested range every byte must still hold the marker, so a write to a wrong
    // bank or one byte too far fails here.
    if (a >= c.address && a < c.address + c.written) continue;
    ASSERT_EQ(dram[a], kUntouched) << "card address " << std::hex << a;
  }
  // Drops the priming transfers. The min keeps the start within the vector if fewer than four
  // transfers were recorded, as may happen when a DMA rig falls back to ports.
  std::vector<Rig::Started> data(rig.transfers.begin() + std::min<std::size_t>(rig.transfers.size(), c.dma ? 4 : 0),
                                 rig.transfers.end());
  EXPECT_EQ(data, c.transfers);
}

// On channels 1 and 3 the card start is the address divided by 16: 0x3FC00 gives 0x3FC0. On 5 and
// 7 the offset within the bank is divided by 32 and the bank bits by 16: 0x48000 gives 0x4000 +
// 0x400 = 0x4400. Hence 0x110, no multiple of 32, cannot be expressed there. The channel, not the
// sample width, sets the unit of the count: with width16 false on channel 5, the 0x4000 bytes up
// to the bank's end still count as 0x2000 words, written as 0x1FFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadBlock,
    testing::Values(
        BlockCase{"ports", 0, 0x1234, 3000, false, 3000, {}},
        BlockCase{"ports across a bank", 0, 0x3FFF0, 100, false, 100, {}},
        BlockCase{"DMA split at the bank: 1024 then 976", 1, 0x3FC00, 2000, false, 2000,
                  {{0x3FC0, 1023}, {0x4000, 975}}},
        BlockCase{"DMA odd count moves one byte more", 3, 0x100, 1001, false, 1002, {{0x0010, 1001}}},
        BlockCase{"DMA 64 KB in two halves", 1, 0x20000, 0x10000, false, 0x10000, {{0x2000, 32767}, {0x2800, 32767}}},
        BlockCase{"16-bit channel, 64 KB", 5, 0x40000, 0x10000, true, 0x10000, {{0x4000, 16383}, {0x4400, 16383}}},
        BlockCase{"16-bit channel across a bank", 7, 0x3FF00, 0x400, true, 0x400, {{0x1FF8, 127}, {0x4000, 383}}},
        BlockCase{"DMA at an address 42h cannot hold goes by ports", 5, 0x110, 64, false, 64, {}},
        BlockCase{"64 KB across a bank: the rest moves down in one piece", 5, 0x3C000, 0x10000, false, 0x10000,
                  {{0x1E00, 0x1FFF}, {0x4000, 0x5FFF}}},
        BlockCase{"ports: nothing past the end of card memory", 0, 0xFFFF0, 32, false, 16, {}},
        BlockCase{"DMA: nothing past the end of card memory", 1, 0xFFFF0, 32, false, 16, {{0xFFFF, 15}}}),
zv::names::ByWhat());

// Priming happens once per player: the first upload brings four transfers with count 1, the second
// only its own. The 32 data bytes at 0x100 then show as start 0x10 and count 31.
TEST(UploadBlock, FirstDmaUploadPrimesWithFourShortTransfersToCardAddressZero) {
  Rig rig(1);
  ASSERT_TRUE(uploadBlock(rig.player, 0x100, 32, false, false));
  ASSERT_TRUE(uploadBlock(rig.player, 0x200, 32, false, false));
  EXPECT_EQ(rig.transfers, (std::vector<Rig::Started>{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0x10, 31}, {0x20, 31}}));
  EXPECT_EQ(rig.player.upload.dmaPrimed, 1);
}

// No place is no error, so the result is true and loading can go on. The second call uses the
// address a caller reaches when it steps on by one 64 KB buffer from kNoPlace; that must not land
// on the card either.
TEST(UploadBlock, ASampleWithoutPlaceGetsNothing) {
  for (std::uint16_t dma : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{5}}) {
    Rig rig(dma);
    EXPECT_TRUE(uploadBlock(rig.player, kNoPlace, 100, false, false));
    EXPECT_TRUE(uploadBlock(rig.player, kNoPlace + 0x10000, 0x10000, false, false));
    EXPECT_TRUE(std::all_of(rig.gf1.dram().begin(), rig.gf1.dram().end(), [](std::uint8_t b) { return b == kUntouched; }))
        << "dma " << dma;
  }
}

// The buffer holds 0x10000 bytes, so 0 and 0x10001 lie just outside the valid counts. Both calls
// write nothing yet return true, because false is kept for a failed transfer.
TEST(UploadBlock, CountsOutsideOneBufferAreRefused) {
  Rig rig(0);
  EXPECT_TRUE(uploadBlock(rig.player, 0x1000, 0, false, false));
  EXPECT_TRUE(uploadBlock(rig.player, 0x1000, 0x10001, false, false));
  EXPECT_EQ(rig.dram(0x1000, 1)[0], kUntouched);
}

// Port 0 stands for no card: the call reports success without a single bus access, even with a DMA
// channel set.
TEST(UploadBlock, NoPortNoAccess) {
  Rig rig(1);
  rig.player.card.cardPort = 0;
  rig.accesses = 0;
  EXPECT_TRUE(uploadBlock(rig.player, 0x1000, 100, false, false));
  EXPECT_EQ(rig.accesses, 0);
}

// The wait for the end of a transfer is bounded. On giving up, the upload masks the channel, sets
// dmaFailed and puts kReadFailing into the load status. The flag lasts, so the next block fails at
// once instead of waiting again.
TEST(UploadBlock, ATransferThatNeverEndsIsAbandoned) {
  Rig rig(1, /*withCard=*/false);  // nothing takes the data off the channel
  EXPECT_FALSE(uploadBlock(rig.player, 0x1000, 100, false, false));
  EXPECT_EQ(rig.player.upload.dmaFailed, 1);
  EXPECT_EQ(rig.player.loader.loadStatus, kReadFailing);
  EXPECT_TRUE(rig.dma.channel(1).masked);
  rig.accesses = 0;
  EXPECT_FALSE(uploadBlock(rig.player, 0x2000, 100, false, false));
  EXPECT_EQ(rig.accesses, 0);  // no second wait
}

}  // namespace
}  // namespace zv::player

namespace zv::player {
namespace {

// --- the value behind every sample's end

constexpr std::uint32_t kStore = 0x30000;  // where the test puts its InstrumentStore

// Writes the instruments, each a list of samples, as a converter leaves them.
void writeInstruments(ModulePlayer& player, const std::vector<std::vector<SampleRecord>>& instruments,
                      bool envelopes) {
  Memory& memory = player.machine.memory();
  std::uint32_t at = kStore;
  // The count and the table are what lets sealSampleEnds reach the records, so both must match
  // what is written below.
  player.song.instrumentCount = static_cast<std::uint16_t>(instruments.size());
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    InstrumentRecord head;
    head.hasEnvelopes = envelopes ? 1 : 0;
    head.sampleCount = static_cast<std::uint8_t>(instruments[i].size());
    player.song.instrumentTable[i] = at;
    writeInstrumentHead(memory, at, head);
    if (envelopes) writeEnvelopeBlock(memory, at + kInstrumentHeadSize, EnvelopeBlock{});
    // The size for zero samples is the offset of the first sample record; it depends on whether
    // the envelope block lies in between. The next instrument follows directly behind the last
    // record, also when the sample list is empty.
    std::uint32_t record = at + instrumentRecordSize(envelopes, 0);
    for (const SampleRecord& s : instruments[i]) {
      writeSampleRecord(memory, record, s);
      record += kSampleRecordSize;
    }
    at = record;
  }
}

// Builds a record with its card address already set, so sealing can be tested without placement;
// the whole-pass test passes 0 and lets placeXmSample fill it in.
SampleRecord placed(std::uint32_t address, std::uint8_t width, std::uint8_t loop, std::uint32_t end,
                    std::uint32_t loopStart) {
  SampleRecord s;
  s.cardAddress = address;
  s.sampleWidth = width;
  s.loopMode = loop;
  s.sampleEnd = s.sampleLength = end;
  s.loopStart = loopStart;
  return s;
}

struct SealCase {
  const char* what;
  SampleRecord sample;
  std::vector<std::uint32_t> sources;  // sample offsets whose bytes go behind the end; empty: zeros
};

class SealSampleEnds : public testing::TestWithParam<SealCase> {};

TEST_P(SealSampleEnds, CopiesTheRightValueBehindTheEnd) {
  const SealCase& c = GetParam();
  SCOPED_TRACE(c.what);
  Rig rig(0);
  const std::uint32_t a = c.sample.cardAddress;
  for (std::uint32_t i = 0; i < c.sample.sampleEnd; ++i) rig.gf1.dram()[a + i] = Rig::pattern(i);
  // Taken after the sample data are in DRAM but before sealing, so the comparison over all card
  // memory shows any change besides the sealing value.
  const std::vector<std::uint8_t> before(rig.gf1.dram().begin(), rig.gf1.dram().end());
  writeInstruments(rig.player, {{c.sample}}, true);

  sealSampleEnds(rig.player);

  std::vector<std::uint8_t> expected = before;
  // A sealing value is two bytes for a 16-bit sample and one otherwise. With no sources the width
  // alone sets how many zeros are expected: the 16-bit sample of one byte at 0x500 gets them at
  // 0x501 and 0x502.
  for (std::size_t k = 0; k < std::max<std::size_t>(c.sources.size(), c.sample.sampleWidth == kWidth16 ? 2 : 1); ++k) {
    expected[a + c.sample.sampleEnd + k] = c.sources.empty() ? 0 : Rig::pattern(c.sources[k]);
  }
  const std::vector<std::uint8_t> after(rig.gf1.dram().begin(), rig.gf1.dram().end());
  for (std::uint32_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], expected[i]) << "card address " << std::hex << i;
}

// A forward loop seals with the value at the loop start, so does an 8-bit ping-pong loop, but a
// 16-bit ping-pong loop takes the last value. A loop start at or behind the end falls back to the
// last value. The starts near 0xFFFFFFFF guard the range check against wrapping: 0xFFFFFFFE + 2 is
// 0 in 32 bits and would look valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, SealSampleEnds,
    testing::Values(
        SealCase{"8-bit, no loop: the last value", placed(0x500, kWidth8, kLoopNone, 10, 0), {9}},
        SealCase{"8-bit, forward loop: the loop start value", placed(0x500, kWidth8, kLoopForward, 10, 3), {3}},
        SealCase{"8-bit, ping-pong loop: the loop start value", placed(0x500, kWidth8, kLoopPingPong, 10, 3), {3}},
        SealCase{"kept as 8-bit, forward loop", placed(0x500, kWidth16As8, kLoopForward, 10, 4), {4}},
        SealCase{"16-bit, forward loop: the loop start value", placed(0x40000, kWidth16, kLoopForward, 20, 4), {4, 5}},
        SealCase{"16-bit, ping-pong: the last value", placed(0x40000, kWidth16, kLoopPingPong, 20, 4), {18, 19}},
        SealCase{"16-bit, no loop: the last value", placed(0x40000, kWidth16, kLoopNone, 20, 4), {18, 19}},
        SealCase{"loop start outside the data: the last value", placed(0x500, kWidth8, kLoopForward, 10, 10), {9}},
        SealCase{"loop start at the top of the range: the last value",
                 placed(0x500, kWidth8, kLoopForward, 10, 0xFFFFFFFF), {9}},
        SealCase{"16-bit loop start at the top of the range: the last value",
                 placed(0x40000, kWidth16, kLoopForward, 20, 0xFFFFFFFE), {18, 19}},
        SealCase{"empty 8-bit sample: silence", placed(0x500, kWidth8, kLoopNone, 0, 0), {}},
        SealCase{"16-bit sample of one byte: silence", placed(0x500, kWidth16, kLoopNone, 1, 0), {}}),
zv::names::ByWhat());

// The sample at 0xFFFFF has one byte and the one at 0xFFFFE has two, so both end at 0x100000,
// where card memory stops and no sealing value can go.
TEST(SealSampleEndsBounds, WritesNothingForSamplesWithoutPlaceOrAtTheEndOfMemory) {
  Rig rig(0);
  writeInstruments(rig.player,
                   {{placed(kNoPlace, kWidth8, kLoopNone, 100, 0), placed(kNoPlace, kWidth16, kLoopForward, 100, 0)},
                    {placed(0xFFFFF, kWidth8, kLoopNone, 1, 0), placed(0xFFFFE, kWidth16, kLoopNone, 2, 0)}},
                   true);
  sealSampleEnds(rig.player);
  EXPECT_TRUE(std::all_of(rig.gf1.dram().begin(), rig.gf1.dram().end(), [](std::uint8_t b) { return b == kUntouched; }));
}

// The empty instrument in the middle and both record layouts, with and without envelopes, check
// that the walk through the store steps by the right sizes.
TEST(SealSampleEndsBounds, ReachesEverySampleOfEveryInstrument) {
  for (bool envelopes : {false, true}) {
    Rig rig(0);
    writeInstruments(rig.player,
                     {{placed(0x100, kWidth8, kLoopNone, 10, 0)},
                      {},
                      {placed(0x200, kWidth8, kLoopNone, 10, 0), placed(0x300, kWidth8, kLoopNone, 10, 0)}},
                     envelopes);
    // Only the last byte of each sample, at offset 9, gets this value, and only on the card.
    // Finding it at offset 10 proves that it was read from DRAM, as the marker there is different.
    for (std::uint32_t a : {0x100u, 0x200u, 0x300u}) rig.gf1.dram()[a + 9] = 0x42;
    sealSampleEnds(rig.player);
    for (std::uint32_t a : {0x100u, 0x200u, 0x300u}) EXPECT_EQ(rig.gf1.dram()[a + 10], 0x42) << a << " " << envelopes;
  }
}

}  // namespace
}  // namespace zv::player

namespace zv::player {
namespace {

// --- a converter's whole pass: place, upload, seal, then read the card back

TEST(SampleUploadPass, SamplesArriveAtTheirPlacesWithTheirEndsSealed) {
  struct Case {
    std::uint16_t dma;
    std::vector<std::uint32_t> addresses;
  };
  // After the third sample the fill is 1104 + 11 = 1115, rounded to 1116 for ports, or 1152 + 11 =
  // 1163, rounded to 1184 for DMA. Rounding to 32 also gives addresses that channel 5 can express.
  for (const Case& c : {Case{0, {0, 102, 1104, 1116}}, Case{1, {0, 128, 1152, 1184}}, Case{5, {0, 128, 1152, 1184}}}) {
    SCOPED_TRACE(c.dma);
    Rig rig(c.dma);
    std::vector<SampleRecord> samples{placed(0, kWidth8, kLoopNone, 100, 0), placed(0, kWidth8, kLoopForward, 1000, 10),
                                      placed(0, kWidth8, kLoopPingPong, 10, 2),
                                      placed(0, kWidth16, kLoopPingPong, 64, 8)};
    for (std::size_t i = 0; i < samples.size(); ++i) {
      SampleRecord& s = samples[i];
      ASSERT_TRUE(placeXmSample(rig.player, s));
      roundBankFills(rig.player);
      // The buffer is shared by all samples, so each one has to be uploaded before the next is
      // written. The sample index goes into the value, so data from the wrong sample are
      // recognised.
      for (std::uint32_t k = 0; k < s.sampleEnd; ++k) {
        rig.machine.memory().write8(memory_map::kTransferBuffer + k, static_cast<std::uint8_t>(i * 16 + k));
      }
      ASSERT_TRUE(uploadBlock(rig.player, s.cardAddress, s.sampleEnd, s.sampleWidth == kWidth16, false));
      EXPECT_EQ(s.cardAddress, c.addresses[i]);
    }
    // Written only now because the records must carry the addresses that placement chose; sealing
    // in turn needs all data on the card.
    writeInstruments(rig.player, {{samples[0], samples[1]}, {samples[2], samples[3]}}, true);
    sealSampleEnds(rig.player);

    const auto card = [&](std::size_t i, std::uint32_t offset) { return rig.gf1.dram()[samples[i].cardAddress + offset]; };
    const auto value = [](std::size_t i, std::uint32_t offset) { return static_cast<std::uint8_t>(i * 16 + offset); };
    for (std::size_t i = 0; i < samples.size(); ++i) {
      for (std::uint32_t k = 0; k < samples[i].sampleEnd; ++k) ASSERT_EQ(card(i, k), value(i, k)) << i << " " << k;
    }
    EXPECT_EQ(card(0, 100), value(0, 99));  // no loop: the last value
    EXPECT_EQ(card(1, 1000), value(1, 10));  // loop: the loop start value
    EXPECT_EQ(card(2, 10), value(2, 2));
    EXPECT_EQ(card(3, 64), value(3, 62));  // 16-bit ping-pong: the last value
    EXPECT_EQ(card(3, 65), value(3, 63));
  }
}

}  // namespace
}  // namespace zv::player

namespace zv::player {
namespace {

// The demo's module through the whole load: every sample, with its sealed
// end, holds the same bytes whether it went by port writes or over any DMA
// channel the card can use.
std::vector<std::vector<std::uint8_t>> loadedSamples(std::uint16_t dma) {
  PcConfig config;
  config.dosDirectory = ZV_BUILD_DIR;
  config.layout = MemoryLayout::Player;
  config.environment = std::vector<std::string>{"ULTRASND=220," + std::to_string(dma) + ",1,5,7"};
  Pc pc(config);
  ModulePlayer player(pc.machine, pc.data);
  // The channel, interrupt and port come from the ULTRASND text in the environment and have to be
  // set before Load, which uses the card.
  SetCardDma(player, UltrasndDma(player));
  SetCardIrq(player, UltrasndIrq(player));
  SetCardPort(player, UltrasndPort(player));
  EXPECT_EQ(Load(player, "zwipo.xm", 0, 0, 1), kLoaded);
  EXPECT_EQ(player.upload.uploadByDma, dma ? 1 : 0);  // no channel: port writes, whatever the call asked
  std::vector<std::vector<std::uint8_t>> samples;
  for (std::uint16_t i = 0; i < player.song.instrumentCount; ++i) {
    // The loop ends when sampleRecordAddress returns 0, that is, when the instrument has no sample
    // k; an instrument without samples adds nothing.
    for (std::uint16_t k = 0; std::uint32_t at = sampleRecordAddress(pc.machine.memory(), player.song, i, k); ++k) {
      const SampleRecord s = readSampleRecord(pc.machine.memory(), at);
      // Includes the sealing value, two bytes for 16-bit samples and one for the others, so the
      // comparison covers sealing as well as uploading.
      const std::uint32_t bytes = s.sampleEnd + (s.sampleWidth == kWidth16 ? 2 : 1);
      samples.emplace_back(pc.gf1.dram().begin() + s.cardAddress, pc.gf1.dram().begin() + s.cardAddress + bytes);
    }
  }
  return samples;
}

// Compares contents, not addresses: placement rounds differently for ports and DMA, so the same
// sample may lie elsewhere on the card.
TEST(SampleUploadOfTheDemoModule, PortWritesAndEveryDmaChannelGiveTheSameSamples) {
  const auto reference = loadedSamples(0);
  // Two empty lists would compare equal, so the reference has to hold samples before the
  // comparison means anything.
  ASSERT_FALSE(reference.empty());
  for (std::uint16_t dma : {std::uint16_t{1}, std::uint16_t{3}, std::uint16_t{5}, std::uint16_t{7}}) {
    EXPECT_TRUE(loadedSamples(dma) == reference) << "DMA channel " << dma;
  }
}

}  // namespace
}  // namespace zv::player
