#include "platform/gf1/gf1_synth.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_port_driver.h"

namespace zv {
namespace {

constexpr std::uint16_t kBase = 0x240;

// A running card with its output on, programmed through its ports.
struct Synth : testing::Gf1PortDriver {
  int voices = 14;

  Synth() : Gf1PortDriver(kBase) {
    write8(0x4C, 0x03);    // run, DAC on
    m.out8(kBase, 0x01);   // line in off, output on
  }
  // A 20.9 fixed-point address into a high/low register pair.
  void address(std::uint8_t highReg, std::uint32_t fixed) {
    write16(highReg, static_cast<std::uint16_t>(fixed >> 16));
    write16(static_cast<std::uint8_t>(highReg + 1), static_cast<std::uint16_t>(fixed));
  }
  std::uint32_t current() { return (std::uint32_t{read16(0x8A)} << 16) | read16(0x8B); }
  // Voice 0 playing from sample start to end; the control write starts it.
  void play(std::uint32_t start, std::uint32_t end, std::uint16_t frequency, std::uint8_t control,
            std::uint16_t volume = 4095, std::uint8_t pan = 0) {
    voice(0);
    write16(0x01, frequency);
    address(0x02, start << 9);
    address(0x04, end << 9);
    address(0x0A, start << 9);
    write16(0x09, static_cast<std::uint16_t>(volume << 4));
    write8(0x0C, pan);
    write8(0x00, control);
  }
  // Runs the clock to output sample n (from power-up) and returns the frames made since the last call.
  std::vector<std::int16_t> runTo(std::int64_t n) {
    m.waitUntil(mulDiv(n, voices * kNanosPerSecond, Gf1::kMasterRate));
    std::vector<std::int16_t> out;
    gf1.synth().drain(out);
    return out;
  }
  std::vector<int> left(std::int64_t n) {
    std::vector<int> l;
    auto frames = runTo(n);
    for (std::size_t i = 0; i < frames.size(); i += 2) l.push_back(frames[i]);
    return l;
  }
};

struct RampSample {
  const char* what;
  bool wide;
  std::uint16_t frequency;
  std::vector<int> expected;  // left output, full volume, pan full left
  friend void PrintTo(const RampSample& r, std::ostream* os) { *os << r.what; }
};

class Gf1SynthSample : public ::testing::TestWithParam<RampSample> {};

// 8-bit sample i holds 4i (x 256 on the output), 16-bit sample i holds 1000i.
TEST_P(Gf1SynthSample, PlaysAndInterpolatesARamp) {
  const RampSample& r = GetParam();
  Synth s;
  std::uint32_t first = 0;
  if (r.wide) {
    first = 0x40800;  // bank 1, sample 800h: bytes at 41000h
    for (int i = 0; i < 32; ++i) {
      s.poke(0x41000 + 2 * i, static_cast<std::uint8_t>(i * 1000));
      s.poke(0x41000 + 2 * i + 1, static_cast<std::uint8_t>((i * 1000) >> 8));
    }
  } else {
    first = 0x1000;
    for (int i = 0; i < 32; ++i) s.poke(0x1000 + i, static_cast<std::uint8_t>(4 * i));
  }
  s.play(first, first + 31, r.frequency, r.wide ? 0x04 : 0x00);
  EXPECT_EQ(s.left(6), r.expected) << r.what;
  // Reading the current address shows playback: six steps of frequency / 1024.
  EXPECT_EQ(s.current(), (first << 9) + 6u * (r.frequency >> 1)) << r.what;
  EXPECT_EQ(s.runTo(8)[1], 0) << r.what << ": nothing on the right at pan 0";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1SynthSample,
    ::testing::Values(RampSample{"8-bit, one sample a step", false, 1024, {0, 1024, 2048, 3072, 4096, 5120}},
                      RampSample{"8-bit, half a sample a step", false, 512, {0, 512, 1024, 1536, 2048, 2560}},
                      RampSample{"16-bit, one sample a step", true, 1024, {0, 1000, 2000, 3000, 4000, 5000}},
                      RampSample{"16-bit, half a sample a step", true, 512, {0, 500, 1000, 1500, 2000, 2500}},
                      RampSample{"bit 0 of the frequency is ignored", false, 1025, {0, 1024, 2048, 3072, 4096, 5120}}));

TEST(Gf1Synth, InterpolationStaysInCardMemoryAndA16BitVoiceInItsBank) {
  Synth s;
  s.poke(0xFFFFF, 0x40);  // 8-bit: the next sample wraps to address 0
  s.poke(0x00000, 0x20);
  s.play(0xFFFFF, 0xFFFFF, 512, 0x00);  // holds at its end
  EXPECT_EQ(s.left(2), (std::vector<int>{0x4000, 0x4000}));
  s.write16(0x0B, 0xFF00);  // fraction 1/2: halfway to the wrapped neighbour
  EXPECT_EQ(s.left(3), (std::vector<int>{0x3000}));

  // 16-bit sample FFFFFh is the last word of bank 3; its neighbour is the bank's first.
  s.poke(0xFFFFE, 0x00);
  s.poke(0xFFFFF, 0x40);
  s.poke(0xC0000, 0x00);
  s.poke(0xC0001, 0x20);
  s.write8(0x00, 0x06);
  s.address(0x0A, (0xFFFFFu << 9) | 0x100);
  EXPECT_EQ(s.left(4), (std::vector<int>{0x3000}));
}

struct Walk {
  const char* what;
  std::uint8_t control;
  std::uint16_t frequency;
  std::vector<int> halves;  // the position relative to the start, in half samples, frame by frame
  std::uint8_t controlAfter;
  friend void PrintTo(const Walk& w, std::ostream* os) { *os << w.what; }
};

class Gf1SynthWalk : public ::testing::TestWithParam<Walk> {};

// Sample i holds 5i: the output (x 256) shows where the voice is, in halves of 640.
TEST_P(Gf1SynthWalk, EndOfSample) {
  const Walk& w = GetParam();
  Synth s;
  for (int i = 0; i < 16; ++i) s.poke(0x2000 + i, static_cast<std::uint8_t>(5 * i));
  s.play(0x2000, 0x2000 + 10, w.frequency, w.control);
  if (w.control & 0x40) s.address(0x0A, (0x2000u + 10) << 9);  // a backward voice starts at its end
  std::vector<int> halves;
  for (int v : s.left(static_cast<std::int64_t>(w.halves.size()))) halves.push_back(v / 640);
  EXPECT_EQ(halves, w.halves) << w.what;
  EXPECT_EQ(s.read8(0x80) & 0x7F, w.controlAfter) << w.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1SynthWalk,
    ::testing::Values(
        Walk{"a loop carries the overshoot past the end to the start", 0x08, 1536,
             {0, 3, 6, 9, 12, 15, 18, 1, 4, 7}, 0x08},
        Walk{"a bidirectional loop turns at both ends", 0x18, 3072,
             {0, 6, 12, 18, 16, 10, 4, 2, 8, 14, 20, 14}, 0x58},
        Walk{"a plain voice stops and holds its end", 0x00, 3072, {0, 6, 12, 18, 20, 20, 20}, 0x01},
        Walk{"a backward voice stops at its start", 0x40, 3072, {20, 14, 8, 2, 0, 0}, 0x41}));

TEST(Gf1Synth, EndOfSampleInterruptArrivesWithoutAPortAccess) {
  Synth s;
  s.voice(3);
  s.write16(0x01, 1024);
  s.address(0x02, 0);
  s.address(0x04, 100u << 9);
  s.address(0x0A, 0);
  s.write8(0x00, 0x20);                 // IRQ at end, plain
  s.m.waitUntil(10'000'000);            // 100 samples take 2.3 ms
  EXPECT_TRUE(s.gf1.irqStatus() & Gf1::kStatusWave);
  EXPECT_EQ(s.read8(0x8F), 0x20 | 0x40 | 3);  // voice 3, end of sample (bit 7 clear), no ramp
  EXPECT_EQ(s.read8(0x8F), 0xE0);
}

struct Level {
  std::uint16_t volume;
  std::uint8_t pan;
  int left;
  int right;
  friend void PrintTo(const Level& l, std::ostream* os) { *os << "volume " << l.volume << " pan " << int{l.pan}; }
};

class Gf1SynthLevel : public ::testing::TestWithParam<Level> {};

// A steady sample of 40h, 16384 on the output at full level.
TEST_P(Gf1SynthLevel, VolumeAndPan) {
  const Level& l = GetParam();
  Synth s;
  for (int i = 0; i < 8; ++i) s.poke(0x3000 + i, 0x40);
  s.play(0x3000, 0x3007, 0, 0x00, l.volume, l.pan);
  const auto frames = s.runTo(1);
  EXPECT_EQ(frames, (std::vector<std::int16_t>{static_cast<std::int16_t>(l.left), static_cast<std::int16_t>(l.right)}))
      << "volume " << l.volume << " pan " << int{l.pan};
}

INSTANTIATE_TEST_SUITE_P(Cases, Gf1SynthLevel,
                         ::testing::Values(Level{4095, 0, 16384, 0},
                                           Level{0, 0, 0, 0},
                                           Level{4095 - 256, 0, 8192, 0},  // one exponent step: half
                                           Level{4095 - 512, 0, 4096, 0},
                                           Level{4095, 7, 11585, 11585},   // centre: cos 45 each
                                           Level{4095, 15, 0, 16384}));

struct Ramp {
  const char* what;
  std::uint16_t volume;
  std::uint8_t rampStart, rampEnd, rate, control;
  std::int64_t frames;
  std::uint16_t volumeAfter;  // register 89h
  bool stopped;
  friend void PrintTo(const Ramp& r, std::ostream* os) { *os << r.what; }
};

class Gf1SynthRamp : public ::testing::TestWithParam<Ramp> {};

TEST_P(Gf1SynthRamp, VolumeRamp) {
  const Ramp& r = GetParam();
  Synth s;
  s.play(0, 0, 0, 0x01, r.volume);
  s.write8(0x07, r.rampStart);
  s.write8(0x08, r.rampEnd);
  s.write8(0x06, r.rate);
  s.write8(0x0D, r.control);
  s.runTo(r.frames);
  EXPECT_EQ(s.read16(0x89), r.volumeAfter) << r.what;
  EXPECT_EQ((s.read8(0x8D) & 0x01) != 0, r.stopped) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1SynthRamp,
    ::testing::Values(Ramp{"0 to full at 1Fh: 131 steps of 31 are not enough", 0, 0, 0xFF, 0x1F, 0x00, 131,
                           131 * 31 << 4, false},
                      Ramp{"0 to full at 1Fh stops at the end after 132", 0, 0, 0xFF, 0x1F, 0x00, 132, 0xFF00, true},
                      Ramp{"rate bits 7-6 = 1: a step every 8 samples", 0, 0, 0xFF, 0x41, 0x00, 64, 8 << 4, false},
                      Ramp{"down to the start", 0xFF0, 0x10, 0xFF, 0x3F, 0x40, 100, 0x1000, true},
                      Ramp{"a stopped ramp holds", 0x800, 0, 0xFF, 0x3F, 0x01, 100, 0x8000, true}));

TEST(Gf1Synth, OutputOffOrDacOffIsSilentWhileVoicesPlayOn) {
  Synth s;
  for (int i = 0; i < 32; ++i) s.poke(0x1000 + i, 0x40);
  s.play(0x1000, 0x1000 + 31, 1024, 0x00);
  EXPECT_EQ(s.left(2), (std::vector<int>{16384, 16384}));
  s.m.out8(kBase, 0x03);  // mix control: output off
  EXPECT_EQ(s.left(4), (std::vector<int>{0, 0}));
  s.m.out8(kBase, 0x01);
  s.write8(0x4C, 0x01);  // running, DAC off
  EXPECT_EQ(s.left(6), (std::vector<int>{0, 0}));
  EXPECT_EQ(s.current(), (0x1000u + 6) << 9);
  s.write8(0x4C, 0x03);
  EXPECT_EQ(s.left(7), (std::vector<int>{16384}));
}

TEST(Gf1Synth, SumOfVoicesSaturates) {
  Synth s;
  for (int i = 0; i < 8; ++i) s.poke(0x3000 + i, 0x7F);
  for (std::uint8_t n = 0; n < 2; ++n) {
    s.voice(n);
    s.address(0x0A, 0x3000u << 9);
    s.write16(0x09, 0xFFF0);
    s.write8(0x0C, 0);
  }
  EXPECT_EQ(s.runTo(1), (std::vector<std::int16_t>{32767, 0}));
}

TEST(Gf1Synth, OutputRateFollowsTheActiveVoices) {
  Synth s;
  s.m.waitUntil(kNanosPerSecond);
  EXPECT_EQ(s.gf1.synth().framesRendered(), 0);  // nothing asked for the sound yet
  std::vector<std::int16_t> out;
  s.gf1.synth().drain(out);
  EXPECT_EQ(out.size(), 2u * 44'100);
  s.write8(0x0E, 0xC0 | 31);  // 32 voices from here on
  s.m.waitUntil(5 * kNanosPerSecond);
  s.gf1.synth().drain(out);
  EXPECT_EQ(s.gf1.synth().framesRendered(), 44'100 + 4 * 19'293 + 3);  // 19,293.75 a second
}

TEST(Gf1Synth, AFullRingDropsTheOldestFrames) {
  Synth s;
  s.gf1.synth().setCapacity(4);
  for (int i = 0; i < 16; ++i) s.poke(0x1000 + i, static_cast<std::uint8_t>(i));
  s.play(0x1000, 0x100F, 1024, 0x00);
  EXPECT_EQ(s.left(10), (std::vector<int>{6 * 256, 7 * 256, 8 * 256, 9 * 256}));
  EXPECT_EQ(s.gf1.synth().framesDropped(), 6);
}

}  // namespace
}  // namespace zv
