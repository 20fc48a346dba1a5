/*
 * Checks prepareCard access by access. Expected spells out the port sequence by hand, while
 * Recorded runs the real player against an emulated card and logs what crosses the bus. The
 * parameterised test compares the two logs in order, then looks at the player's state and the
 * card's registers. A last test covers a player with no card port.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/data_area.h"
#include "platform/dma.h"
#include "platform/gf1/gf1.h"
#include "platform/machine.h"
#include "player/loader/sample_upload.h"
#include "player/module_player.h"
#include "case_names.h"

namespace zv::player {
namespace {

using Kind = PortAccess::Kind;

// The accesses a card preparation should make at base port 240h, built from
// the card's register conventions: register r := v is a select at +103h and
// the value at +105h (8-bit) or +104h (16-bit).
struct Expected {
  static constexpr std::uint16_t kBase = 0x240;
  std::vector<PortAccess> seq;

  void out(std::uint16_t offset, std::uint8_t v) { seq.push_back({Kind::Out8, std::uint16_t(kBase + offset), v}); }
  void in(std::uint16_t offset) { seq.push_back({Kind::In8, std::uint16_t(kBase + offset), 0}); }
  void reg8(std::uint8_t r, std::uint8_t v) { out(0x103, r), out(0x105, v); }
  void reg16(std::uint8_t r, std::uint16_t v) {
    out(0x103, r);
    seq.push_back({Kind::Out16, std::uint16_t(kBase + 0x104), v});
  }
  void readReg(std::uint8_t r) { out(0x103, r), in(0x105); }
  // These reads are part of the compared sequence, so a delay of any other length fails the test.
  void delay60() {
    for (int i = 0; i < 60; ++i) in(0);
  }
};

std::vector<PortAccess> expectedPreparation(int voices, std::uint8_t dmaCode, std::uint8_t irqCode,
                                            std::uint16_t volume) {
  Expected e;
  e.reg8(0x4C, 0x00), e.delay60();
  e.reg8(0x4C, 0x01), e.delay60();
  e.reg8(0x41, 0), e.reg8(0x45, 0), e.reg8(0x49, 0);
  // Register 0Eh takes the voice count less one with the top two bits set: 14 voices give CDh, 32
  // give DFh.
  e.reg8(0x0E, static_cast<std::uint8_t>((voices - 1) | 0xC0));
  e.in(6), e.readReg(0x41), e.readReg(0x49), e.readReg(0x8F);
  // All 32 voices are gone through, from 31 down to 0, however few will be active. The volume loop
  // at the end covers only the active ones, counting up.
  for (int v = 31; v >= 0; --v) e.out(0x102, static_cast<std::uint8_t>(v)), e.reg8(0x00, 3), e.reg8(0x0D, 3);
  e.out(0x0F, 5), e.out(0, 3), e.out(0x0B, 0), e.out(0x0F, 0), e.out(0, 3), e.out(0x0B, dmaCode);
  // Bit 6 of the byte at the base port picks the latch behind base+0Bh: 03h goes before the DMA
  // code, 43h before the IRQ code.
  e.out(0, 0x43), e.out(0x0B, irqCode), e.out(0x102, 0), e.out(0, 9), e.out(0x102, 0);
  e.readReg(0x41), e.readReg(0x49), e.readReg(0x8F);
  e.reg8(0x4C, 0x07);
  for (int v = 0; v < voices; ++v) e.out(0x102, static_cast<std::uint8_t>(v)), e.reg8(0x06, 0x1F), e.reg16(0x09, volume);
  return e.seq;
}

// The card on the bus, with every port access recorded.
struct Recorded {
  // The recorder captures this, so a Recorded must stay where it was built. It is set after the
  // members are constructed, so accesses made during their construction are not in seq.
  Recorded() {
    machine.portBus().setRecorder([this](const PortAccess& a) {
      PortAccess copy = a;
      if (copy.kind == Kind::In8 || copy.kind == Kind::In16) copy.value = 0;  // nothing answers: not compared
      seq.push_back(copy);
    });
  }
  Machine machine;
  Dma dma{machine};
  Gf1 gf1{machine, dma, Expected::kBase};
  DataArea data;
  ModulePlayer player{machine, data};
  std::vector<PortAccess> seq;
};

// The fields up to scaledVolume0 are set before the call; the rest are what it must produce. In
// the table, volume is scaledVolume0 plus 4E20h, so 4000h gives 8E20h.
struct PrepareCase {
  std::uint16_t channelCount;
  std::uint16_t dma, irq;
  std::uint16_t scaledVolume0;
  int voices;
  std::uint8_t dmaCode, irqCode;
  std::uint32_t frequencyConstant;
  std::uint16_t volume;
};

class PrepareCard : public testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareCard, WritesTheCardsSequenceInOrder) {
  const PrepareCase& c = GetParam();
  Recorded r;
  r.player.card.cardPort = Expected::kBase;
  r.player.card.cardDma = c.dma;
  r.player.card.cardIrq = c.irq;
  r.player.song.channelCount = c.channelCount;
  r.player.state.scaledVolume[0] = c.scaledVolume0;
  // Starts at 1 so that the check for 0 further down shows that prepareCard clears it.
  r.player.upload.dmaPrimed = 1;

  prepareCard(r.player);

  const auto expected = expectedPreparation(c.voices, c.dmaCode, c.irqCode, c.volume);
  // Ends the test when the lengths differ, so the loop below can't index past the end of seq.
  ASSERT_EQ(r.seq.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(r.seq[i], expected[i]) << "access " << i << " port " << std::hex << expected[i].port;
  }
  EXPECT_EQ(r.player.state.activeVoices, c.voices);
  EXPECT_EQ(r.player.state.frequencyConstant, c.frequencyConstant);
  EXPECT_EQ(r.player.upload.dmaPrimed, 0);
  // The card ends up running with its latches set.
  EXPECT_EQ(r.gf1.activeVoices(), c.voices);
  EXPECT_EQ(r.gf1.dmaLatch(), c.dmaCode);
  EXPECT_EQ(r.gf1.irqLatch(), c.irqCode);
  EXPECT_EQ(r.gf1.resetRegister(), 0x07);
  EXPECT_EQ(r.gf1.voice(c.voices - 1).volume, c.volume);
}

// The last case has numbers wider than a byte: 10Fh cut to its low byte would be IRQ 15, whose
// code is 7, so the expected 0 catches a lookup that narrows first.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareCard,
    testing::Values(
        // Fewer than 14 channels still run 14 voices; volume table not yet built.
        PrepareCase{4, 1, 5, 0, 14, 1, 2, 332528, 0x4E20},
        PrepareCase{0, 0, 0, 0, 14, 0, 0, 332528, 0x4E20},
        PrepareCase{20, 7, 15, 0x4000, 20, 5, 7, 474580, 0x8E20},
        PrepareCase{32, 5, 11, 0x4000, 32, 3, 5, 759819, 0x8E20},
        // Numbers beyond the latch tables give code 0, never a wrapped entry.
        PrepareCase{14, 9, 31, 0, 14, 0, 0, 332528, 0x4E20},
        PrepareCase{14, 0x100, 0x10F, 0, 14, 0, 0, 332528, 0x4E20}),
[](const testing::TestParamInfo<PrepareCase>& i) {
  const PrepareCase& c = i.param;
  return "channels" + std::to_string(c.channelCount) + "_dma" + std::to_string(c.dma) + "_irq" +
         std::to_string(c.irq) + (c.scaledVolume0 ? "_volumeTableBuilt" : "");
});

// With port 0 the bus must stay silent, yet the voice count and frequency constant are still
// worked out. 18 channels lie above the minimum of 14, so the count comes through unchanged.
TEST(PrepareCardWithoutPort, TouchesNoPortButSetsTheVoiceCount) {
  Recorded r;
  r.player.card.cardPort = 0;
  r.player.song.channelCount = 18;
  prepareCard(r.player);
  EXPECT_TRUE(r.seq.empty());
  EXPECT_EQ(r.player.state.activeVoices, 18);
  EXPECT_EQ(r.player.state.frequencyConstant, 427537u);
}

}  // namespace
}  // namespace zv::player
