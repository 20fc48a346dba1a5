/*
 * Programs the two DMA controllers through their I/O ports, moves data with Dma::read and
 * Dma::write, and compares the bytes with the physical addresses they should have come from or
 * gone to. Memory is filled with a pattern computed from the address, so the expected byte can be
 * worked out without a second copy. program() does the port writes for the tests and portsOf()
 * supplies the port numbers for either controller. The parameterised tests cover address
 * arithmetic and long transfers in pieces; the single tests cover status, read-back, direction,
 * masking and the end of memory.
 */
#include "platform/dma.h"

#include <gtest/gtest.h>

#include <vector>
#include "case_names.h"

namespace zv {
namespace {

struct ChannelPorts {
  std::uint16_t address, count, page, mask, mode, flipFlop, status;
};

// Channels 0 to 3 sit on the first controller with ports one apart, channels 4 to 7 on the second
// with ports two apart. Channel 5 thus has its address at C4h and its count at C6h, while channel
// 1 has them at 02h and 03h.
ChannelPorts portsOf(int ch) {
  static constexpr std::uint16_t kPage[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  if (ch < 4) {
    return {static_cast<std::uint16_t>(ch * 2), static_cast<std::uint16_t>(ch * 2 + 1), kPage[ch], 0x0A, 0x0B,
            0x0C, 0x08};
  }
  return {static_cast<std::uint16_t>(0xC0 + (ch - 4) * 4), static_cast<std::uint16_t>(0xC2 + (ch - 4) * 4),
          kPage[ch], 0xD4, 0xD6, 0xD8, 0xD0};
}

// Programs a channel the way a program does: mask, flip-flop, mode, address,
// count, page, unmask.
void program(Machine& m, int ch, std::uint8_t mode, std::uint8_t page, std::uint16_t address, std::uint16_t count) {
  ChannelPorts p = portsOf(ch);
  // Bit 2 set closes the channel and the low two bits name it within its controller, so channel 5
  // is written as 05h. Closed, it cannot run on half-written registers.
  m.out8(p.mask, static_cast<std::uint8_t>((ch & 3) | 4));
  // Any write resets the flip-flop, so the next byte sent to a 16-bit register is taken as the low
  // one. Without it the halves of address and count could be swapped.
  m.out8(p.flipFlop, 0);
  m.out8(p.mode, static_cast<std::uint8_t>(mode | (ch & 3)));
  m.out8(p.address, static_cast<std::uint8_t>(address));
  m.out8(p.address, static_cast<std::uint8_t>(address >> 8));
  m.out8(p.count, static_cast<std::uint8_t>(count));
  m.out8(p.count, static_cast<std::uint8_t>(count >> 8));
  m.out8(p.page, page);
  // With bit 2 clear the channel opens. This comes last because a waiting device may be told at
  // once.
  m.out8(p.mask, static_cast<std::uint8_t>(ch & 3));
}

constexpr std::uint8_t kMemoryRead = 0x48;   // single transfer, memory to the device
constexpr std::uint8_t kMemoryWrite = 0x44;  // single transfer, the device to memory

// Neighbouring addresses differ by 7, and the second term shifts the sequence after 256 bytes:
// address 0 gives 0, 1 gives 7 and 100h gives 1.
std::uint8_t pattern(std::uint32_t a) { return static_cast<std::uint8_t>(a * 7 + (a >> 8)); }

void fillPattern(Memory& mem) {
  for (std::uint32_t a = 0; a < Memory::kSize; ++a) mem.write8(a, pattern(a));
}

// The length of expected is also the byte count the transfer must report.
struct AddressCase {
  const char* what;
  int channel;
  std::uint8_t page;
  std::uint16_t address, count;
  std::vector<std::uint32_t> expected;  // physical address of every byte moved
};

class DmaAddressing : public ::testing::TestWithParam<AddressCase> {};

TEST_P(DmaAddressing, MovesCountPlusOneUnitsFromTheRightAddresses) {
  const AddressCase& c = GetParam();
  Machine m;
  Dma dma(m);
  fillPattern(m.memory());
  program(m, c.channel, kMemoryRead, c.page, c.address, c.count);
  // Eight bytes more than the transfer holds are asked for, so stopping at the terminal count is
  // tested too.
  std::vector<std::uint8_t> out(c.expected.size() + 8, 0);
  Dma::Moved moved = dma.read(c.channel, out);
  ASSERT_EQ(moved.bytes, c.expected.size());
  EXPECT_TRUE(moved.terminalCount);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(out[i], pattern(c.expected[i])) << "byte " << i;
  }
}

// The count register holds one less than the units to move: 3 on a byte channel is 4 bytes, 1 on a
// word channel is 2 words. In the third case 09h AND FEh is 08h, giving 80000h, and 8000h words
// add 10000h, which makes 90000h.
INSTANTIATE_TEST_SUITE_P(
    Cases, DmaAddressing,
    ::testing::Values(
        AddressCase{"byte channel: page x 64K + address", 1, 0x09, 0x1234, 3, {0x91234, 0x91235, 0x91236, 0x91237}},
        AddressCase{"byte channel wraps inside its 64K page", 3, 0x01, 0xFFFF, 1, {0x1FFFF, 0x10000}},
        AddressCase{"word channel: (page AND FEh) x 64K + words x 2", 5, 0x09, 0x8000, 1,
                    {0x90000, 0x90001, 0x90002, 0x90003}},
        AddressCase{"word channel wraps inside its 128K block", 6, 0x02, 0xFFFF, 1,
                    {0x3FFFE, 0x3FFFF, 0x20000, 0x20001}}),
zv::names::ByWhat());

// Long transfers, read in pieces of a given size: every byte must come from
// the address the channel's own stepping gives, unit by unit.
struct RunCase {
  const char* what;
  int channel;
  std::uint8_t mode;
  std::uint8_t page;
  std::uint16_t address, count;
  std::size_t piece;  // bytes asked for per read
};

// The physical address of byte i of a transfer, stepping the channel's
// address register unit by unit.
std::uint32_t runAddress(const RunCase& c, std::size_t i) {
  const bool word = c.channel >= 4;
  const std::size_t unit = i / (word ? 2 : 1);
  // The cast to 16 bits makes the register wrap while the page stays put. Counting down from 0010h
  // in page 4, unit 11h is FFFFh, so that byte comes from 4FFFFh.
  const auto reg = static_cast<std::uint16_t>((c.mode & 0x20) ? c.address - unit : c.address + unit);
  if (word) return (std::uint32_t{c.page & 0xFEu} << 16) + (std::uint32_t{reg} << 1) + (i & 1);
  return (std::uint32_t{c.page} << 16) + reg;
}

class DmaRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(DmaRuns, PiecesMoveWhatSingleStepsWould) {
  const RunCase& c = GetParam();
  Machine m;
  Dma dma(m);
  fillPattern(m.memory());
  program(m, c.channel, c.mode, c.page, c.address, c.count);
  // On channel 5 a count of 0100h is 257 words or 514 bytes; pieces of 101 bytes then end in the
  // middle of a word, and the next read must go on from there.
  const std::size_t total = (std::size_t{c.count} + 1) * (c.channel >= 4 ? 2 : 1);
  std::vector<std::uint8_t> got;
  bool terminal = false;
  // The margin of 16 bytes ends the loop even if the terminal count is never reported.
  while (!terminal && got.size() < total + 16) {
    std::vector<std::uint8_t> piece(c.piece, 0);
    const Dma::Moved moved = dma.read(c.channel, piece);
    if (moved.bytes == 0) break;
    got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(moved.bytes));
    terminal = moved.terminalCount;
  }
  EXPECT_TRUE(terminal);
  ASSERT_EQ(got.size(), total);
  for (std::size_t i = 0; i < total; ++i) {
    const std::uint32_t a = runAddress(c, i);
    // Addresses past the end of memory, as in the case with page 10h, must read as FFh.
    ASSERT_EQ(got[i], a < Memory::kSize ? pattern(a) : 0xFF) << "byte " << i << " from " << std::hex << a;
  }
  // The address register stands one unit past the last one moved.
  const ChannelPorts p = portsOf(c.channel);
  // The two reads of the address register must start at its low byte.
  m.out8(p.flipFlop, 0);
  const auto address = static_cast<std::uint16_t>(m.in8(p.address) | (m.in8(p.address) << 8));
  const auto units = static_cast<std::uint16_t>(c.count + 1);
  // Counting down from 0010h by 41h units leaves FFCFh, since this sum wraps in 16 bits as the
  // register does.
  EXPECT_EQ(address, static_cast<std::uint16_t>((c.mode & 0x20) ? c.address - units : c.address + units));
}

// Bit 5 of the mode makes the address count down, which gives 68h.
constexpr std::uint8_t kMemoryReadDown = kMemoryRead | 0x20;

INSTANTIATE_TEST_SUITE_P(
    Cases, DmaRuns,
    ::testing::Values(RunCase{"byte channel, one long read", 1, kMemoryRead, 0x09, 0x0100, 0x3000, 0x10000},
                      RunCase{"byte channel across its page's wrap, uneven pieces", 3, kMemoryRead, 0x02, 0xFF00,
                              0x0400, 77},
                      RunCase{"word channel across its block's wrap, odd pieces", 5, kMemoryRead, 0x03, 0xFF80, 0x0100,
                              101},
                      RunCase{"word channel at the top of the first megabyte", 6, kMemoryRead, 0x0F, 0xFFF0, 0x0020,
                              64},
                      RunCase{"byte channel above the first megabyte", 1, kMemoryRead, 0x10, 0x0000, 0x0200, 100},
                      RunCase{"byte channel counting down across its wrap", 1, kMemoryReadDown, 0x04, 0x0010, 0x0040,
                              33}),
    zv::names::ByWhat());

TEST(Dma, TerminalCountShowsInTheStatusUntilItIsRead) {
  Machine m;
  Dma dma(m);
  program(m, 1, kMemoryRead, 0x09, 0, 9);  // 10 bytes
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(dma.read(1, out).bytes, 4u);
  // Bit 1 belongs to channel 1; 4 of the 10 bytes have moved so far.
  EXPECT_EQ(m.in8(0x08) & 0x02, 0);  // not yet
  out.resize(100);
  Dma::Moved rest = dma.read(1, out);
  EXPECT_EQ(rest.bytes, 6u);
  EXPECT_TRUE(rest.terminalCount);
  EXPECT_EQ(m.in8(0x08) & 0x0F, 0x02);
  EXPECT_EQ(m.in8(0x08) & 0x0F, 0x00);  // the read cleared it
  // Without auto-initialise the channel masks itself: nothing more moves.
  EXPECT_EQ(dma.read(1, out).bytes, 0u);
}

TEST(Dma, WordChannelTerminalCountIsInTheSecondControllersStatus) {
  Machine m;
  Dma dma(m);
  // Channel 7 is number 3 on the second controller, so its terminal count is bit 3, value 08h.
  program(m, 7, kMemoryRead, 0x08, 0, 0);  // one word
  std::vector<std::uint8_t> out(16);
  EXPECT_EQ(dma.read(7, out).bytes, 2u);
  EXPECT_EQ(m.in8(0xD0) & 0x0F, 0x08);
  EXPECT_EQ(m.in8(0x08) & 0x0F, 0x00);
}

TEST(Dma, CurrentAddressAndCountReadBackThroughTheFlipFlop) {
  Machine m;
  Dma dma(m);
  program(m, 2, kMemoryRead, 0, 0x1000, 0x0100);
  std::vector<std::uint8_t> out(0x10);
  dma.read(2, out);
  m.out8(0x0C, 0);
  std::uint16_t address = static_cast<std::uint16_t>(m.in8(0x04) | (m.in8(0x04) << 8));
  std::uint16_t count = static_cast<std::uint16_t>(m.in8(0x05) | (m.in8(0x05) << 8));
  // Sixteen bytes moved: the address rose by 10h and the count fell by 10h, from 0100h to 00F0h.
  EXPECT_EQ(address, 0x1010);
  EXPECT_EQ(count, 0x00F0);
}

TEST(Dma, DirectionMaskAndAttachedDevice) {
  Machine m;
  Dma dma(m);
  std::vector<std::uint8_t> data = {1, 2, 3, 4};
  program(m, 1, kMemoryWrite, 0x02, 0x0010, 3);
  std::vector<std::uint8_t> out(4);
  EXPECT_EQ(dma.read(1, out).bytes, 0u);  // set for the other direction
  EXPECT_EQ(dma.write(1, data).bytes, 4u);
  EXPECT_EQ(m.memory().read32(0x20010), 0x04030201u);

  int calls = 0;
  dma.attach(3, [&] { ++calls; });
  // 07h is the mask bit (4) plus channel 3; writing 03h below clears the mask.
  m.out8(0x0A, 0x07);  // mask channel 3
  EXPECT_EQ(dma.read(3, out).bytes, 0u);
  m.out8(0x0A, 0x03);  // and open it: the waiting device is told
  EXPECT_EQ(calls, 1);
}

TEST(Dma, CyclesAboveTheFirstMegabyteReadNothing) {
  Machine m;
  Dma dma(m);
  std::vector<std::uint8_t> data = {0x11, 0x22};
  program(m, 1, kMemoryRead, 0x10, 0, 1);  // 100000h: no memory there
  std::vector<std::uint8_t> out(2);
  ASSERT_EQ(dma.read(1, out).bytes, 2u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xFF, 0xFF}));
  // Kept for the comparison after the write, which must report two bytes moved although no memory
  // takes them.
  const std::uint16_t bottom = m.memory().read16(0);
  program(m, 1, kMemoryWrite, 0x10, 0, 1);
  EXPECT_EQ(dma.write(1, data).bytes, 2u);
  EXPECT_EQ(m.memory().read16(0), bottom);  // nothing wrapped round to the bottom
}

}  // namespace
}  // namespace zv
