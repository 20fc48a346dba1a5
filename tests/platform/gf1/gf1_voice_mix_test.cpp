/*
 * Checks that the AVX2 and AVX-512 mixing loops give exactly the results of the plain ones. A
 * WideCase describes one voice; mix() turns it into a Gf1Voice, runs it through a series of blocks
 * with the chosen loops and gathers sums, interrupts and the final voice state in a Mixed. The
 * test fills card memory with repeatable data, takes the plain result as the reference and
 * compares each wide result with it at sixteen starting positions. On a CPU with neither set of
 * loops the test is skipped.
 */
#include "platform/gf1/gf1_voice_mix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/gf1/gf1.h"
#include "case_names.h"

namespace zv {
namespace {

// One voice as the mixer takes it. Addresses are sample addresses (16-bit:
// sample index with the bank in bits 19-18); the current one gets a fraction.
struct WideCase {
  const char* what;
  std::uint8_t control;
  // A step is frequency / 2 in 1/512 of a sample, so 1024 advances one sample per frame. Bit 0 has
  // no effect: 876 and 877 both step 438/512, and 878 steps 439/512. Several cases sit on both
  // sides of such a threshold.
  std::uint16_t frequency;
  // For 16-bit voices 5FFFFh is bank 1 with index 1FFFFh, the last sample of that bank, at byte
  // address 7FFFEh. Cases ending there make the neighbouring sample wrap.
  std::uint32_t start, end, current;
  std::uint16_t fraction;
  int volume;
  // 0 is full left and 15 full right.
  std::uint8_t pan;
  // Cases that give no ramp values get ramp control 03h, a stopped ramp, so their volume stays
  // constant. The top two bits of the rate choose how often the ramp steps: 05h moves it by 5
  // every sample, 45h by 5 every 8 samples. Control 58h is 18h with the downward direction.
  std::uint8_t rampLow = 0, rampHigh = 0, rampRate = 0, rampControl = 0x03;
  // GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
  // of its raw bytes.
  friend void PrintTo(const WideCase& c, std::ostream* os) { *os << c.what; }
};

struct Mixed {
  // All blocks are appended in order. The held buffers have one entry more per block than the
  // sums, so the same index does not mean the same frame in both.
  std::vector<std::int32_t> left, right, heldLeft, heldRight;
  std::vector<gf1::VoiceIrqs> irqs;
  Gf1Voice voice;
};

// The voice mixed over blocks of uneven lengths with the given loops, from
// its current address moved on by shift samples and 37 x shift in 1/512.
Mixed mix(const std::vector<std::uint8_t>& dram, const WideCase& c, std::uint32_t shift, gf1::MixLoops loops) {
  // Lengths such as 7, 9 and 333 are no multiple of 8 or 16, so loops that work in groups have to
  // deal with leftovers, and the next block starts from wherever the short one left the voice.
  constexpr std::int64_t kBlocks[] = {1024, 7, 333, 1024, 1000, 9, 640};
  Gf1Voice v;
  v.control = c.control;
  v.frequency = c.frequency;
  v.start = c.start << 9;
  v.end = (c.end << 9) | 0x1FF;  // its last sample played with any fraction
  // The mask drops the carry out of the fraction, so the address moves by exactly shift samples.
  // With fraction 1FFh and shift 1, 511 + 37 = 548 becomes 36, and the address goes up by one, not
  // two.
  v.current = ((c.current + shift) << 9) + ((c.fraction + 37 * shift) & 0x1FF);
  // The 12-bit volume sits in bits 15-4, so 4095 becomes FFF0h.
  v.volume = static_cast<std::uint16_t>(c.volume << 4);
  v.pan = c.pan;
  v.rampStart = c.rampLow;
  v.rampEnd = c.rampHigh;
  v.rampRate = c.rampRate;
  v.volumeControl = c.rampControl;
  Mixed m;
  for (const std::int64_t frames : kBlocks) {
    // Fresh vectors start at zero, so the buffers hold this one voice's output and nothing of the
    // previous block.
    std::vector<std::int32_t> left(frames), right(frames), heldLeft(frames + 1), heldRight(frames + 1);
    const gf1::MixTarget target{left.data(), right.data(), heldLeft.data(), heldRight.data()};
    // The same v goes into every block, so a wrong address, volume or direction left by one block
    // also shows in the sums of the next.
    m.irqs.push_back(gf1::mixVoice(dram, v, frames, true, target, loops));
    m.left.insert(m.left.end(), left.begin(), left.end());
    m.right.insert(m.right.end(), right.begin(), right.end());
    m.heldLeft.insert(m.heldLeft.end(), heldLeft.begin(), heldLeft.end());
    m.heldRight.insert(m.heldRight.end(), heldRight.begin(), heldRight.end());
  }
  m.voice = v;
  return m;
}

// The cases vary sample width, direction, step size and ramping, and many run up to a bank's end
// or the end of card memory, where reading ahead is hardest.
class Gf1WideLoops : public ::testing::TestWithParam<WideCase> {};

// Each of the wide loops this CPU has gives the plain loops' sums, sample
// for sample, and moves the voice the same way; card memory exactly as large
// as the card's, so that a read past it shows under the address sanitizer.
TEST_P(Gf1WideLoops, MixAsThePlainLoops) {
  const WideCase& c = GetParam();
  std::vector<std::uint8_t> dram(Gf1::kDramSize);
  std::uint32_t seed = 99;
  for (std::uint8_t& b : dram) {
    // A fixed seed gives the same memory on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, and the byte comes from bits 16-23 because the low bits of
    // such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  // Near full scale at both ends of each bank, where the next sample wraps,
  // and different in each, so that a wrap to the wrong place shows.
  for (std::uint32_t bank = 0; bank < 4; ++bank) {
    // Bank 0 gets 80h, 7Fh at both ends and bank 3 gets 8Fh, 70h. As signed bytes these are large
    // values of opposite sign, and as little-endian words they are 7F80h and 708Fh. For bank 3 the
    // last index is FFFFFh, still inside the 1 MB.
    const auto mark = static_cast<std::uint8_t>(bank * 5);
    dram[bank << 18] = static_cast<std::uint8_t>(0x80 + mark);
    dram[(bank << 18) + 1] = static_cast<std::uint8_t>(0x7F - mark);
    dram[((bank + 1) << 18) - 1] = static_cast<std::uint8_t>(0x7F - mark);
    dram[((bank + 1) << 18) - 2] = static_cast<std::uint8_t>(0x80 + mark);
  }
  struct Wide {
    gf1::MixLoops loops;
    const char* name;
  };
  int tried = 0;
  for (const Wide wide : {Wide{gf1::MixLoops::Avx2, "AVX2"}, Wide{gf1::MixLoops::Avx512, "AVX-512"}}) {
    // Loops the CPU lacks must not be called, as their instructions would fault.
    if (!gf1::mixLoopsAvailable(wide.loops)) continue;
    ++tried;
    // Each group of samples starts at other addresses and fractions.
    for (std::uint32_t shift = 0; shift < 16; ++shift) {
      const Mixed plain = mix(dram, c, shift, gf1::MixLoops::Plain);
      const Mixed got = mix(dram, c, shift, wide.loops);
      // The message is built only when a check fails, so passing comparisons cost no text
      // formatting.
      const auto where = [&] { return ::testing::Message() << wide.name << ", " << c.what << ", shifted " << shift; };
      // The sums are compared with ASSERT, which ends the test at the first mismatch instead of
      // repeating it for the remaining buffers and shifts.
      ASSERT_EQ(got.left, plain.left) << where();
      ASSERT_EQ(got.right, plain.right) << where();
      ASSERT_EQ(got.heldLeft, plain.heldLeft) << where();
      ASSERT_EQ(got.heldRight, plain.heldRight) << where();
      // There is one entry per block, so the index tells in which block an interrupt was lost or
      // added.
      for (std::size_t i = 0; i < plain.irqs.size(); ++i) {
        EXPECT_EQ(got.irqs[i].wave, plain.irqs[i].wave) << where() << ", block " << i;
        EXPECT_EQ(got.irqs[i].ramp, plain.irqs[i].ramp) << where() << ", block " << i;
      }
      EXPECT_EQ(got.voice.current, plain.voice.current) << where();
      EXPECT_EQ(got.voice.volume, plain.voice.volume) << where();
      EXPECT_EQ(got.voice.control, plain.voice.control) << where();
    }
  }
  // With nothing compared, a pass would be misleading, so the case is reported as skipped.
  if (tried == 0) GTEST_SKIP() << "no wide loops on this CPU";
}

// Control: 04h 16-bit, 08h loop, 10h bidirectional, 40h backwards. Ramps
// (control 18h) loop both ways between their bounds every sample (rate 01h-3Fh).
INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1WideLoops,
    ::testing::Values(
        WideCase{"8-bit loop, below a sample a step", 0x08, 700, 0x1000, 0x3000, 0x1000, 0x1FF, 3000, 4},
        WideCase{"8-bit loop, just below two samples a step", 0x08, 2046, 0x1000, 0x3000, 0x1000, 0x101, 3500, 11},
        WideCase{"8-bit loop, two samples a step and more", 0x08, 2048, 0x1000, 0x3000, 0x1000, 0x0FF, 4000, 7},
        WideCase{"8-bit, the fastest step", 0x08, 0xFFFF, 0x1000, 0x90000, 0x1000, 0x001, 4095, 9},
        WideCase{"8-bit backward bidirectional", 0x58, 1300, 0x5000, 0x6000, 0x5FFF, 0x0AA, 3900, 13},
        WideCase{"8-bit backward fast", 0x48, 7777, 0x5000, 0x9000, 0x8FFF, 0x155, 3900, 2},
        WideCase{"8-bit across the end of card memory", 0x08, 600, 0xFFF00, 0xFFFFF, 0xFFF80, 0x1F0, 4095, 0},
        WideCase{"8-bit just below two samples a step, to the end of card memory", 0x08, 2047, 0xFFE00, 0xFFFFF,
                 0xFFE00, 0x000, 4095, 3},
        WideCase{"8-bit fast to the end of card memory", 0x08, 3000, 0xFFE00, 0xFFFFF, 0xFFE00, 0x010, 4095, 15},
        WideCase{"8-bit backward from the end of card memory", 0x58, 900, 0xFFF00, 0xFFFFF, 0xFFFFF, 0x1FF, 4095,
                 6},
        WideCase{"8-bit plain voice to its end", 0x00, 1500, 0x2000, 0x2300, 0x2000, 0, 3800, 8},
        WideCase{"16-bit loop, below a sample a step", 0x0C, 1000, 0x40100, 0x42000, 0x40100, 0x123, 3000, 5},
        WideCase{"16-bit loop, 438/512 of a sample a step", 0x0C, 877, 0x40100, 0x42000, 0x40100, 0x1FF, 3000, 8},
        WideCase{"16-bit loop, 439/512 of a sample a step", 0x0C, 878, 0x40100, 0x42000, 0x40100, 0x1FF, 3000, 8},
        WideCase{"16-bit loop, a sample a step and more", 0x0C, 1024, 0x40100, 0x42000, 0x40100, 0x1FF, 3000, 10},
        WideCase{"16-bit fast", 0x0C, 9000, 0x40100, 0x5F000, 0x40100, 0x033, 3300, 12},
        WideCase{"16-bit backward bidirectional", 0x5C, 777, 0x80000, 0x80800, 0x807FF, 0x0F0, 3600, 3},
        WideCase{"16-bit across the end of its bank", 0x0C, 500, 0x5FF00, 0x5FFFF, 0x5FFC0, 0x1F8, 4095, 0},
        WideCase{"16-bit fast across the end of its bank", 0x0C, 2500, 0x5FE00, 0x5FFFF, 0x5FE00, 0x011, 4095, 15},
        WideCase{"16-bit at 438/512 of a sample a step, across the end of its bank", 0x0C, 876, 0x5FF00, 0x5FFFF,
                 0x5FF00, 0x1FF, 4095, 4},
        WideCase{"16-bit at the end of card memory", 0x0C, 900, 0xDFF00, 0xDFFFF, 0xDFF00, 0x100, 4095, 1},
        WideCase{"16-bit past its bank's index bits", 0x0C, 800, 0x1FF00, 0x20100, 0x1FF00, 0x0C0, 4000, 14},
        WideCase{"8-bit, ramp every sample to full volume at full left", 0x08, 700, 0x1000, 0x3000, 0x1000, 0x1FF,
                 3500, 0, 0xA0, 0xFF, 0x05, 0x18},
        WideCase{"8-bit, ramp every sample down from full volume at full left", 0x08, 700, 0x1000, 0x3000, 0x1000,
                 0x000, 4095, 0, 0x10, 0xFF, 0x01, 0x58},
        WideCase{"8-bit fast, ramp every sample at full right", 0x08, 5000, 0x1000, 0x9000, 0x1000, 0x010, 4000, 15,
                 0x80, 0xFF, 0x3F, 0x18},
        WideCase{"8-bit across the end of card memory, ramping", 0x08, 600, 0xFFF00, 0xFFFFF, 0xFFF80, 0x1F0, 2000,
                 7, 0x10, 0xF0, 0x02, 0x18},
        WideCase{"16-bit, ramp every sample", 0x0C, 1000, 0x40100, 0x42000, 0x40100, 0x123, 1000, 6, 0x20, 0xE0,
                 0x07, 0x18},
        WideCase{"16-bit backward across its bank's end, ramping down", 0x5C, 3000, 0x5FF00, 0x5FFFF, 0x5FFFF,
                 0x1FF, 4000, 9, 0x30, 0xFF, 0x11, 0x58},
        WideCase{"8-bit, just below 4.13 samples a step", 0x08, 4233, 0x1000, 0x9000, 0x1000, 0x1FF, 3700, 5},
        WideCase{"8-bit, 4.13 samples a step", 0x08, 4234, 0x1000, 0x9000, 0x1000, 0x1FF, 3700, 10},
        WideCase{"8-bit backward, 3.5 samples a step", 0x48, 3584, 0x5000, 0x9000, 0x8FFF, 0x0C3, 3900, 12},
        WideCase{"8-bit at 4.1 samples a step to the end of card memory", 0x08, 4200, 0xFFC00, 0xFFFFF, 0xFFC00,
                 0x1FE, 4095, 2},
        WideCase{"8-bit backward at 3.9 samples a step from the end of card memory", 0x58, 4000, 0xFFC00, 0xFFFFF,
                 0xFFFFF, 0x1FF, 4095, 13},
        WideCase{"16-bit, just below two samples a step", 0x0C, 2049, 0x40100, 0x48000, 0x40100, 0x1FF, 3000, 6},
        WideCase{"16-bit, two samples a step", 0x0C, 2050, 0x40100, 0x48000, 0x40100, 0x1FF, 3000, 9},
        WideCase{"16-bit, just below 4.13 samples a step", 0x0C, 4233, 0x40100, 0x5F000, 0x40100, 0x1FF, 3000, 3},
        WideCase{"16-bit, 4.13 samples a step", 0x0C, 4234, 0x40100, 0x5F000, 0x40100, 0x1FF, 3000, 11},
        WideCase{"16-bit backward, 3 samples a step", 0x4C, 3072, 0x80000, 0x88000, 0x87FFF, 0x077, 3500, 1},
        WideCase{"16-bit at 1.9 samples a step across the end of its bank", 0x0C, 3900, 0x5FC00, 0x5FFFF, 0x5FC00,
                 0x1F0, 4095, 7},
        WideCase{"16-bit at 4 samples a step across the end of its bank", 0x0C, 4100, 0x5FC00, 0x5FFFF, 0x5FC00,
                 0x0F0, 4095, 8},
        WideCase{"16-bit backward at 3 samples a step to its bank's start", 0x5C, 3100, 0x40000, 0x40400, 0x403FF,
                 0x1FF, 4095, 14},
        WideCase{"16-bit at 3.5 samples a step at the end of card memory", 0x0C, 3600, 0xDFC00, 0xDFFFF, 0xDFC00,
                 0x100, 4095, 6},
        WideCase{"8-bit at 3.5 samples a step, ramp every sample", 0x08, 3584, 0x1000, 0x9000, 0x1000, 0x010, 3000, 4,
                 0x40, 0xF0, 0x09, 0x18},
        WideCase{"8-bit at 3.9 samples a step to the end of card memory, ramping", 0x08, 4000, 0xFFC00, 0xFFFFF,
                 0xFFC00, 0x010, 2000, 11, 0x10, 0xF0, 0x3F, 0x18},
        WideCase{"16-bit at 1.5 samples a step, ramp every sample", 0x0C, 1536, 0x40100, 0x48000, 0x40100, 0x123,
                 2000, 2, 0x20, 0xE0, 0x03, 0x18},
        WideCase{"16-bit at 3 samples a step across its bank's end, ramping", 0x0C, 3072, 0x5FC00, 0x5FFFF, 0x5FC00,
                 0x1FF, 4000, 13, 0x30, 0xFF, 0x21, 0x58},
        WideCase{"8-bit, ramp every sample through every volume at full left", 0x08, 700, 0x1000, 0x3000, 0x1000,
                 0x1FF, 0, 0, 0x00, 0xFF, 0x01, 0x18},
        WideCase{"8-bit, ramp every 8 samples", 0x08, 900, 0x1000, 0x3000, 0x1000, 0x0AB, 3000, 5, 0x40, 0xF0, 0x45,
                 0x18},
        WideCase{"16-bit backward, ramp every 8 samples", 0x4C, 2500, 0x40100, 0x48000, 0x47FFF, 0x0AB, 3000, 10, 0x40,
                 0xF0, 0x43, 0x18},
        WideCase{"stopped voice holding its sample", 0x03, 1000, 0x1000, 0x2000, 0x1800, 0x080, 3000, 4}),
    zv::names::ByWhat());

}  // namespace
}  // namespace zv
