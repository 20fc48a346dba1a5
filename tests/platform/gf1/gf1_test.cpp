/*
 * Drives a Gf1 card model through its I/O ports and compares the answers with the expected
 * register, memory, DMA, timer and interrupt behaviour. Card joins a machine and a card at one
 * base port, and tests build their own, so nothing carries over between them. Results are read
 * back through the ports or straight from the model's DRAM and voices. Tests that need a DMA
 * channel or an interrupt line set the latches first. DMA tests also program the controller, and
 * register 41h starts the card; timer tests move the clock with waitUntil.
 */
#include "platform/gf1/gf1.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory_map.h"
#include "platform/gf1/gf1_port_driver.h"
#include "case_names.h"

namespace zv {
namespace {

constexpr std::uint16_t kBase = 0x220;

// A machine with the controllers and a card at 220h, driven through its ports.
struct Card : testing::Gf1PortDriver {
  Card() : Gf1PortDriver(kBase) {}

  // The board's latches as a driver sets them: DMA latch, then IRQ latch, then latches on.
  void latch(std::uint8_t dmaCode, std::uint8_t irqCode) {
    // Register control 0 makes port +0Bh reach the latches. Bit 6 of the mix control then picks
    // one: 03h leads to the DMA latch, 43h to the IRQ latch. The closing 09h sets bit 3, without
    // which no interrupt gets out.
    m.out8(kBase + 0x0F, 0);
    m.out8(kBase, 0x03);
    m.out8(kBase + 0x0B, dmaCode);
    m.out8(kBase, 0x43);
    m.out8(kBase + 0x0B, irqCode);
    m.out8(kBase, 0x09);
  }
};

TEST(Gf1, DramThroughTheAddressRegistersAndTheBytePort) {
  Card c;
  const std::vector<std::uint32_t> addresses = {0x00000, 0x12345, 0x3FFFF, 0x40000, 0xFFFFF};
  for (std::uint32_t a : addresses) c.poke(a, static_cast<std::uint8_t>(a * 3 + 1));
  for (std::uint32_t a : addresses) {
    EXPECT_EQ(c.peek(a), static_cast<std::uint8_t>(a * 3 + 1)) << std::hex << a;
    EXPECT_EQ(c.gf1.dram()[a], static_cast<std::uint8_t>(a * 3 + 1));
  }
  // Register 44h carries address bits 16-19 only: the card has 1 MB.
  c.write16(0x43, 0x2345);
  c.write8(0x44, 0xF1);
  EXPECT_EQ(c.gf1.dramAddress(), 0x12345u);
}

struct ReadBack {
  const char* what;
  std::uint8_t writeReg;
  bool wide;  // written as a word through +104h, else a byte through +105h
  std::uint16_t value;
  std::uint8_t readReg;
  std::uint16_t expected;  // read as a word from +104h
};

class Gf1ReadBack : public ::testing::TestWithParam<ReadBack> {};

TEST_P(Gf1ReadBack, RegisterReadsAsTheCardAnswers) {
  const ReadBack& r = GetParam();
  Card c;
  // Voice 6 is read before anything is written, since the last check needs its untouched value.
  c.voice(6);
  const std::uint16_t otherVoice = c.read16(r.readReg);
  c.voice(5);
  if (r.wide) {
    c.write16(r.writeReg, r.value);
  } else {
    c.write8(r.writeReg, static_cast<std::uint8_t>(r.value));
  }
  EXPECT_EQ(c.read16(r.readReg), r.expected) << r.what;
  c.voice(6);
  // Registers below 0Eh exist once per voice. From 0Eh on the written registers belong to the
  // whole card, so voice 6 would rightly show the new value and the comparison is left out.
  if (r.writeReg < 0x0E) {
    EXPECT_EQ(c.read16(r.readReg), otherVoice) << r.what << ": another voice keeps its own";
  }
}

// Byte registers come back in the upper half of the word: pan 1Fh keeps 0Fh and reads 0F00h.
// Masked bits read as 0, so 1237h in the volume gives 1230h. Voice control written as 02h reads
// 03h, because stopping a voice also sets bit 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1ReadBack,
    ::testing::Values(ReadBack{"frequency", 0x01, true, 0x1234, 0x81, 0x1234},
                      ReadBack{"start high keeps 13 bits", 0x02, true, 0xFFFF, 0x82, 0x1FFF},
                      ReadBack{"end low", 0x05, true, 0xFE00, 0x85, 0xFE00},
                      ReadBack{"current volume: 12 bits in 15-4", 0x09, true, 0x1237, 0x89, 0x1230},
                      ReadBack{"ramp end as a word keeps its high byte", 0x08, true, 0x4E20, 0x88, 0x4E00},
                      ReadBack{"pan: low 4 bits", 0x0C, false, 0x1F, 0x8C, 0x0F00},
                      ReadBack{"voice stop reads as stopped", 0x00, false, 0x02, 0x80, 0x0300},
                      ReadBack{"voice running", 0x00, false, 0x08, 0x80, 0x0800},
                      ReadBack{"ramp control", 0x0D, false, 0x40, 0x8D, 0x4000},
                      ReadBack{"a voice register does not read at its write index", 0x01, true, 0x1234, 0x01, 0},
                      ReadBack{"active voices", 0x0E, false, 0xDF, 0x8E, 0xDF00},
                      ReadBack{"DMA control under its own index", 0x41, false, 0x20, 0x41, 0x2000},
                      ReadBack{"sampling control under its own index", 0x49, false, 0x05, 0x49, 0x0500},
                      ReadBack{"reset", 0x4C, false, 0x07, 0x4C, 0x0700}),
zv::names::ByWhat());

TEST(Gf1, VoiceAddressesAreTwentyNineFixedPoint) {
  Card c;
  c.voice(3);
  c.write16(0x0A, 0x0123);  // address bits 19-7
  c.write16(0x0B, 0xABCD);  // bits 6-0 and the fraction
  EXPECT_EQ(c.gf1.voice(3).current, 0x0123ABCDu);
  // A position has 20 address bits above 9 fraction bits: 0123ABCDh is byte address 91D5h with the
  // fraction 1CDh.
  EXPECT_EQ(Gf1Voice::byteAddress(c.gf1.voice(3).current), (0x0123ABCDu >> 9));
  EXPECT_EQ(c.read16(0x8A), 0x0123);
  EXPECT_EQ(c.read16(0x8B), 0xABCD);
}

TEST(Gf1, ActiveVoicesAndOutputRate) {
  Card c;
  // The low five bits hold the voice count minus one, so 31 means 32 voices. The rate is 617,400
  // Hz divided by the count: 19,293.75 Hz for 32 and 44,100 Hz for the minimum of 14.
  c.write8(0x0E, 0xC0 | 31);
  EXPECT_EQ(c.gf1.activeVoices(), 32);
  EXPECT_EQ(c.gf1.outputRateMilliHz(), 19'293'750);
  c.write8(0x0E, 0xC0 | 3);  // fewer than 14 behave as 14
  EXPECT_EQ(c.gf1.activeVoices(), 14);
  EXPECT_EQ(c.gf1.outputRateMilliHz(), 44'100'000);
}

TEST(Gf1, ResetPutsTheChipInItsPowerUpStateAndHoldsIt) {
  Card c;
  c.voice(2);
  c.write8(0x00, 0x08);
  c.write16(0x09, 0x8000);
  c.poke(0x100, 0x5A);
  c.write8(0x4C, 0x00);
  EXPECT_TRUE(c.gf1.voice(2).stopped());
  EXPECT_EQ(c.gf1.voice(2).volume, 0);
  c.write16(0x01, 0x1234);  // ignored while held in reset
  // Bit 0 set releases the reset. The 0 read next shows that the write made meanwhile was dropped,
  // not postponed.
  c.write8(0x4C, 0x01);
  EXPECT_EQ(c.read16(0x81), 0);
  EXPECT_EQ(c.peek(0x100), 0x5A);  // the DRAM keeps its data
}

TEST(Gf1, RegisterWritesThatChangeAVoiceRenderFirst) {
  Card c;
  std::vector<Nanos> calls;
  c.gf1.setRenderHook([](void* log, Nanos t) { static_cast<std::vector<Nanos>*>(log)->push_back(t); }, &calls);
  c.m.waitUntil(1000);
  // The sound up to this moment belongs to the old frequency, so the hook must be called with the
  // current time, 1000 ns.
  c.write16(0x01, 0x0400);
  c.write16(0x43, 0);  // not a voice change
  EXPECT_EQ(calls, (std::vector<Nanos>{1000}));
}

TEST(Gf1, NoCardAtAPortTheEnvironmentDidNotName) {
  Machine m;
  Dma dma(m);
  Gf1 gf1(m, dma, 0);
  EXPECT_EQ(m.in8(kBase + 0x107), 0xFF);
  gf1.configure(0x240);
  m.out8(0x240 + 0x102, 7);
  EXPECT_EQ(m.in8(0x240 + 0x102), 7);
  EXPECT_EQ(m.in8(kBase + 0x102), 0xFF);
}

TEST(Gf1, LatchesAsACardPreparationWritesThem) {
  Card c;
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> writes = {
      {0x0F, 5}, {0x00, 3}, {0x0B, 0},     // register control 5: +0Bh reaches no latch
      {0x0F, 0}, {0x00, 3}, {0x0B, 1},     // DMA latch: channel 1
      {0x00, 0x43}, {0x0B, 2},             // IRQ latch: IRQ 5
      {0x102, 0}, {0x00, 9}, {0x102, 0}};  // latches on
  for (auto [port, value] : writes) c.m.out8(static_cast<std::uint16_t>(kBase + port), value);
  EXPECT_EQ(c.gf1.dmaChannel(), 1);
  EXPECT_EQ(c.gf1.irqLine(), 5);
  EXPECT_EQ(c.m.in8(kBase), 9);  // the mix control reads back
  c.m.out8(kBase, 0x03);
  // Register control still holds 0 from the table, and the 03h above points +0Bh at the DMA latch
  // again, so this write replaces channel 1.
  c.m.out8(kBase + 0x0B, 6);  // DMA codes 6 and 7 select no channel
  EXPECT_EQ(c.gf1.dmaChannel(), -1);
}

TEST(Gf1, DmaFromCardMemoryToThePc) {
  Card c;
  c.latch(1, 0);
  for (std::uint32_t i = 0; i < 8; ++i) c.gf1.dram()[0x1230 + i] = static_cast<std::uint8_t>(0xA0 + i);
  // Channel 1 stays masked while it is set up. The write to 0Ch resets the byte flip-flop, so
  // address and count go in low byte first. Offset 1000h with page 5 is 51000h, and count 3 means
  // four bytes.
  c.m.out8(0x0A, 0x05);
  c.m.out8(0x0C, 0);
  c.m.out8(0x0B, 0x45);  // channel 1, device to memory
  c.m.out8(0x02, 0x00);
  c.m.out8(0x02, 0x10);
  c.m.out8(0x03, 3);
  c.m.out8(0x03, 0);
  c.m.out8(0x83, 0x05);
  c.m.out8(0x0A, 0x01);
  // Register 42h takes the card address divided by 16, so 0123h points at 1230h. Eight bytes were
  // prepared but the count admits four, so 51004h stays 0.
  c.write16(0x42, 0x0123);
  c.write8(0x41, 0x03);  // start, from the card
  EXPECT_EQ(c.m.memory().read32(0x51000), 0xA3A2A1A0u);
  EXPECT_EQ(c.m.memory().read8(0x51004), 0);
}

// --- DMA into card memory

struct Upload {
  const char* what;
  int channel;
  std::uint8_t dmaCode;
  // Bit 0 starts the transfer, bit 2 marks a 16-bit channel, bit 5 asks for an interrupt, bit 6
  // marks 16-bit data and bit 7 inverts the top bit of each sample.
  std::uint8_t control;      // register 41h
  std::uint32_t cardAddress;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> expected;
};

class Gf1Upload : public ::testing::TestWithParam<Upload> {};

// The controller and the card programmed as the player does it: count = the
// block's length in units, so one unit more than the block arrives.
TEST_P(Gf1Upload, DataArrivesAtTheCardAddress) {
  const Upload& u = GetParam();
  Card c;
  c.latch(u.dmaCode, 0);
  const std::uint32_t buffer = memory_map::kTransferBuffer;
  c.m.memory().copyIn(buffer, u.data.data(), static_cast<std::uint32_t>(u.data.size()));
  // The extra unit needs something to carry. 33h is non-zero even with its top bit inverted (B3h),
  // so its arrival can be told from empty card memory, and the bytes behind it show a transfer
  // that runs too far.
  for (std::uint32_t i = 0; i < 4; ++i) c.m.memory().write8(buffer + static_cast<std::uint32_t>(u.data.size()) + i, 0x33);
  const bool word = u.channel >= 4;
  // A controller count of n moves n + 1 units: four bytes give count 4 and five bytes on an 8-bit
  // channel, or count 2 and three words on a 16-bit one.
  const std::uint16_t units = static_cast<std::uint16_t>(word ? u.data.size() / 2 : u.data.size());
  const std::uint16_t offset = static_cast<std::uint16_t>(word ? (buffer >> 1) : buffer);
  const auto base = static_cast<std::uint16_t>(word ? 0xC0 + (u.channel - 4) * 4 : u.channel * 2);
  const auto count = static_cast<std::uint16_t>(base + (word ? 2 : 1));
  const std::uint16_t mask = word ? 0xD4 : 0x0A, mode = word ? 0xD6 : 0x0B, ff = word ? 0xD8 : 0x0C;
  static constexpr std::uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  c.m.out8(mask, static_cast<std::uint8_t>((u.channel & 3) | 4));
  c.m.out8(ff, 0);
  c.m.out8(mode, static_cast<std::uint8_t>((u.channel & 3) | 0x48));
  c.m.out8(base, static_cast<std::uint8_t>(offset));
  c.m.out8(base, static_cast<std::uint8_t>(offset >> 8));
  c.m.out8(count, static_cast<std::uint8_t>(units));
  c.m.out8(count, static_cast<std::uint8_t>(units >> 8));
  c.m.out8(kPage[u.channel], static_cast<std::uint8_t>(buffer >> 16));
  c.m.out8(mask, static_cast<std::uint8_t>(u.channel & 3));
  // 42h: address / 16, in the 16-bit form on 16-bit channels.
  std::uint32_t form = word ? (u.cardAddress & 0xC0000) | ((u.cardAddress & 0x3FFFF) >> 1) : u.cardAddress;
  // For 4FC00h on a 16-bit channel the bank 40000h stays and FC00h is halved to 7E00h, so 47E00h
  // is written as 47E0h.
  c.write16(0x42, static_cast<std::uint16_t>(form >> 4));
  c.write8(0x41, u.control);

  EXPECT_TRUE(c.m.in8(word ? 0xD0 : 0x08) & (1u << (u.channel & 3))) << "terminal count";
  for (std::size_t i = 0; i < u.expected.size(); ++i) {
    EXPECT_EQ(c.gf1.dram()[u.cardAddress + i], u.expected[i]) << u.what << ", byte " << i;
  }
  // One unit more lands behind the block, and nothing after it.
  const std::size_t unit = word ? 2 : 1;
  const std::size_t end = u.cardAddress + u.data.size();
  for (std::size_t i = 0; i < unit; ++i) EXPECT_NE(c.gf1.dram()[end + i], 0) << u.what;
  EXPECT_EQ(c.gf1.dram()[end + unit], 0) << u.what;
}

// Control A1h flips bit 7 of every byte, so 00h becomes 80h. Control E5h treats the data as words,
// low byte first: 02h becomes 82h and 84h becomes 04h, while 01h and 03h stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1Upload,
    ::testing::Values(
        Upload{"8-bit channel", 1, 1, 0x21, 0x3FC00, {0x00, 0x7F, 0x80, 0xFF}, {0x00, 0x7F, 0x80, 0xFF}},
        Upload{"8-bit channel, top bit inverted", 3, 2, 0xA1, 0x00020,
               {0x00, 0x7F, 0x80, 0xFF}, {0x80, 0xFF, 0x00, 0x7F}},
        Upload{"16-bit channel, 16-bit address form", 5, 3, 0x25, 0x4FC00,
               {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04}},
        Upload{"16-bit data inverted: only the high bytes", 7, 5, 0xE5, 0xC0040,
               {0x01, 0x02, 0x03, 0x84}, {0x01, 0x82, 0x03, 0x04}}),
zv::names::ByWhat());

TEST(Gf1, DmaInterruptShowsInControlAndStatusUntilControlIsRead) {
  Card c;
  c.latch(1, 0);
  c.m.out8(0x0A, 0x05);
  c.m.out8(0x0C, 0);
  c.m.out8(0x0B, 0x49);
  c.m.out8(0x02, 0x00);
  c.m.out8(0x02, 0x00);
  c.m.out8(0x03, 0x01);
  c.m.out8(0x03, 0x00);
  c.m.out8(0x83, 0x09);
  c.write16(0x42, 0);
  // The card asks before the program opens the channel: the transfer waits for it.
  c.write8(0x41, 0x21);
  EXPECT_FALSE(c.m.in8(kBase + 6) & Gf1::kStatusDma);
  // Unmasking lets the waiting two-byte transfer run to its end at once, and bit 5 of the 21h
  // written above turns that end into an interrupt.
  c.m.out8(0x0A, 0x01);
  EXPECT_TRUE(c.m.in8(kBase + 6) & Gf1::kStatusDma);
  EXPECT_EQ(c.read8(0x41) & 0x40, 0x40);
  EXPECT_EQ(c.read8(0x41) & 0x40, 0x00);
  EXPECT_FALSE(c.m.in8(kBase + 6) & Gf1::kStatusDma);
}

// --- timers and the interrupt line

// Starts timer 1 with count F6h and its interrupt as the player does.
void startTimer1(Card& c, std::uint8_t resetValue = 0x07) {
  // Bit 0 lets the chip run and bit 2 lets its interrupts out; passing 03h holds them back.
  c.write8(0x4C, resetValue);
  c.write8(0x46, 0xF6);
  c.write8(0x45, 0x04);
  c.m.out8(kBase + 8, 0x04);
  c.m.out8(kBase + 9, 0x01);
}

struct IrqCase {
  std::uint8_t code;
  int line;
  std::uint8_t vector;
};

class Gf1TimerIrq : public ::testing::TestWithParam<IrqCase> {};

TEST_P(Gf1TimerIrq, Timer1InterruptsOnTheLatchedLineAtItsRate) {
  const IrqCase& k = GetParam();
  Card c;
  c.latch(0, k.code);
  EXPECT_EQ(c.gf1.irqLine(), k.line);
  int calls = 0;
  c.m.setVector(k.vector, c.m.registerNative([&](Regs&) {
    if (c.m.in8(kBase + 6) & Gf1::kStatusTimer1) ++calls;
    // Clearing the enable bit drops the pending interrupt and lets the line fall. Without that the
    // next period would bring no new edge, and the handler would run only once.
    c.write8(0x45, 0x00);  // acknowledge timer 1
    c.write8(0x45, 0x04);
    if (k.line >= 8) c.m.out8(0xA0, 0x20);
    c.m.out8(0x20, 0x20);
  }));
  c.m.out8(0x21, 0x00);
  c.m.out8(0xA1, 0x00);
  startTimer1(c);
  c.m.waitUntil(kNanosPerSecond);
  // The 1250th period ends exactly at one second, so waitUntil has to include events due at its
  // target time.
  EXPECT_EQ(calls, 1250);  // (256 - F6h) x 80 us = 800 us
}

INSTANTIATE_TEST_SUITE_P(Lines, Gf1TimerIrq,
                         ::testing::Values(IrqCase{1, 9, 0x71},  // the card's IRQ 2 arrives as line 9
                                           IrqCase{2, 5, 0x0D}, IrqCase{3, 3, 0x0B}, IrqCase{4, 7, 0x0F},
                                           IrqCase{5, 11, 0x73}, IrqCase{6, 12, 0x74},
                                           IrqCase{7, 15, 0x77}),
[](const ::testing::TestParamInfo<IrqCase>& i) {
  return "code" + std::to_string(i.param.code) + "_line" + std::to_string(i.param.line);
});

TEST(Gf1, UnacknowledgedTimerKeepsTheLineHighAndNoFurtherInterruptArrives) {
  Card c;
  c.latch(0, 2);
  int calls = 0;
  c.m.setVector(0x0D, c.m.registerNative([&](Regs&) {
    ++calls;
    c.m.out8(0x20, 0x20);  // the controller is acknowledged, the card is not
  }));
  c.m.out8(0x21, 0x00);
  startTimer1(c);
  // Twelve periods fit in 10 ms, but the controller reacts to a rising edge and the line does not
  // fall in between.
  c.m.waitUntil(10'000'000);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
}

TEST(Gf1, IrqStatusBit2UntilTimerControlAcknowledges) {
  Card c;
  startTimer1(c);
  c.m.waitUntil(799'000);
  EXPECT_FALSE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
  c.m.waitUntil(800'000);
  EXPECT_TRUE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
  c.write8(0x45, 0x00);
  EXPECT_FALSE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
  c.write8(0x45, 0x04);  // armed again, but nothing pending until the next period
  EXPECT_FALSE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
  c.m.waitUntil(1'600'000);
  EXPECT_TRUE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
  c.m.out8(kBase + 8, 0x04);
  c.m.out8(kBase + 9, 0x80);  // clears the timer flags and interrupts
  EXPECT_FALSE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);
}

TEST(Gf1, InterruptsNeedTheResetRegistersEnableAndTheLatches) {
  for (bool latchesOn : {true, false}) {
    Card c;
    c.latch(0, 2);
    if (!latchesOn) c.m.out8(kBase, 0x01);
    int calls = 0;
    c.m.setVector(0x0D, c.m.registerNative([&](Regs&) {
      ++calls;
      c.m.out8(0x20, 0x20);
    }));
    c.m.out8(0x21, 0x00);
    // Each run closes exactly one of the two gates, the latches or bit 2 of 4Ch, so either one
    // alone must be enough to block the interrupt.
    startTimer1(c, latchesOn ? 0x03 : 0x07);  // latches on: interrupts off in 4Ch
    c.m.waitUntil(10'000'000);
    EXPECT_EQ(calls, 0) << "latches on: " << latchesOn;
    EXPECT_TRUE(c.m.in8(kBase + 6) & Gf1::kStatusTimer1);  // pending all the same
  }
}

TEST(Gf1, VoiceInterruptSourceIsClearedByItsRead) {
  Card c;
  c.gf1.raiseVoiceIrq(9, true, false);
  c.gf1.raiseVoiceIrq(4, false, true);
  EXPECT_EQ(c.m.in8(kBase + 6) & (Gf1::kStatusWave | Gf1::kStatusRamp), Gf1::kStatusWave | Gf1::kStatusRamp);
  c.voice(9);
  EXPECT_EQ(c.read8(0x80) & 0x80, 0x80);
  // The low five bits name the voice; a clear bit 7 means wave and a clear bit 6 means ramp. Each
  // read removes the entry it reports, and voice 4 comes first although voice 9 was raised first.
  // With both bits set nothing is left. The read of 80h above did not consume voice 9's entry.
  EXPECT_EQ(c.read8(0x8F), 0xA4);  // voice 4, ramp (bit 6 clear)
  EXPECT_EQ(c.read8(0x8F), 0x69);  // voice 9, wave (bit 7 clear)
  EXPECT_EQ(c.read8(0x8F) & 0xC0, 0xC0);
  EXPECT_EQ(c.m.in8(kBase + 6), 0);
}

}  // namespace
}  // namespace zv
