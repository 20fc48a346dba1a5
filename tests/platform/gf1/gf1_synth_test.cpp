#include "platform/gf1/gf1_synth.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth_rig.h"
#include "case_names.h"

namespace zv {
namespace {

constexpr std::uint16_t kBase = testing::Gf1SynthRig::kBase;
using Synth = testing::Gf1SynthRig;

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
                      RampSample{"bit 0 of the frequency is ignored", false, 1025, {0, 1024, 2048, 3072, 4096, 5120}}),
zv::names::ByWhat());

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
  int loopStart = 0;  // relative to the first sample, where the voice starts
  friend void PrintTo(const Walk& w, std::ostream* os) { *os << w.what; }
};

class Gf1SynthWalk : public ::testing::TestWithParam<Walk> {};

// Sample i holds 5i: the output (x 256) shows where the voice is, in halves of 640.
TEST_P(Gf1SynthWalk, EndOfSample) {
  const Walk& w = GetParam();
  Synth s;
  for (int i = 0; i < 16; ++i) s.poke(0x2000 + i, static_cast<std::uint8_t>(5 * i));
  s.play(0x2000, 0x2000 + 10, w.frequency, w.control);
  s.address(0x02, (0x2000u + w.loopStart) << 9);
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
        Walk{"a backward voice stops at its start", 0x40, 3072, {20, 14, 8, 2, 0, 0}, 0x41},
        Walk{"a voice starting before its loop plays up to the end before looping", 0x08, 1024,
             {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 12, 14, 16, 18, 12}, 0x08, 6},
        Walk{"a loop shorter than one step keeps the voice inside it", 0x08, 4096,
             {0, 8, 16, 20, 20, 20}, 0x08, 9},
        Walk{"a bidirectional loop shorter than one step keeps the voice inside it", 0x18, 4096,
             {0, 8, 16, 18, 20, 18, 20}, 0x58, 9}),
zv::names::ByWhat());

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
                                           Level{4095, 15, 0, 16384}),
[](const ::testing::TestParamInfo<Level>& i) {
  return "volume" + std::to_string(i.param.volume) + "_pan" + std::to_string(i.param.pan);
});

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
                      Ramp{"a stopped ramp holds", 0x800, 0, 0xFF, 0x3F, 0x01, 100, 0x8000, true}),
zv::names::ByWhat());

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

struct RingCase {
  const char* what;
  std::size_t capacity;
  std::vector<std::int64_t> runs;  // the card renders up to these output samples, with no drain between
  int firstKept;                   // the first sample the drain gives back
  std::int64_t dropped;
  friend void PrintTo(const RingCase& c, std::ostream* os) { *os << c.what; }
};

class Gf1SynthRing : public ::testing::TestWithParam<RingCase> {};

// Sample i of the voice's ramp holds i, so the drained frames tell which were kept.
TEST_P(Gf1SynthRing, KeepsTheNewestFramesInOrder) {
  const RingCase& c = GetParam();
  Synth s;
  s.gf1.synth().setCapacity(c.capacity);
  for (int i = 0; i < 64; ++i) s.poke(0x1000 + i, static_cast<std::uint8_t>(i));
  s.play(0x1000, 0x103F, 1024, 0x00);
  for (std::int64_t n : c.runs) {
    s.m.waitUntil(s.frameTime(n));
    s.write8(0x0C, 0);  // a voice register write: the card renders up to now first
  }
  EXPECT_EQ(s.gf1.synth().framesRendered(), c.runs.back()) << c.what;
  const std::vector<int> left = s.left(c.runs.back());
  std::vector<int> expected;
  for (std::int64_t i = c.firstKept; i < c.runs.back(); ++i) expected.push_back(static_cast<int>(i * 256));
  EXPECT_EQ(left, expected) << c.what;
  EXPECT_EQ(s.gf1.synth().framesDropped(), c.dropped) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1SynthRing,
    ::testing::Values(RingCase{"all fit", 8, {3, 8}, 0, 0},
                      RingCase{"a block larger than the ring", 4, {10}, 6, 6},
                      RingCase{"the newest wrap round the ring's end", 5, {3, 7}, 2, 2},
                      RingCase{"several wraps", 5, {3, 7, 9, 16}, 11, 11}),
    zv::names::ByWhat());

TEST(Gf1Synth, AFullRingDropsTheOldestFrames) {
  Synth s;
  s.gf1.synth().setCapacity(4);
  for (int i = 0; i < 16; ++i) s.poke(0x1000 + i, static_cast<std::uint8_t>(i));
  s.play(0x1000, 0x100F, 1024, 0x00);
  EXPECT_EQ(s.left(10), (std::vector<int>{6 * 256, 7 * 256, 8 * 256, 9 * 256}));
  EXPECT_EQ(s.gf1.synth().framesDropped(), 6);
}


// One voice's program for the comparison of whole runs with single frames.
struct VoiceSetup {
  const char* what;
  std::uint8_t control;
  std::uint16_t frequency;
  std::uint32_t start, end, current;  // sample addresses (16-bit: sample index in the bank)
  int rampFrom;
  std::uint8_t rampLow, rampHigh, rampRate, rampControl;
  std::uint8_t pan;
};

const VoiceSetup kVoiceSetups[] = {
    {"8-bit loop, ramp both ways every sample", 0x08, 1500, 0x1000, 0x1400, 0x1000, 0x400, 0x40, 0xC0, 0x05, 0x18, 3},
    {"16-bit bidirectional loop, looping ramp every 8",
     0x1C, 3001, 0x40100, 0x40300, 0x40100, 0x900, 0x30, 0xE0, 0x4F, 0x08, 12},
    {"8-bit backward to its start, ramp down every 64",
     0x40, 700, 0x2000, 0x2800, 0x2700, 0xF00, 0x10, 0xFF, 0x9F, 0x40, 7},
    {"16-bit loop shorter than one step", 0x0C, 5000, 0x80200, 0x80201, 0x80100, 0xC00, 0, 0, 0, 0x03, 9},
    {"stopped voice, ramp up every 512", 0x03, 0, 0x3000, 0x3000, 0x3010, 0x000, 0x00, 0xF0, 0xC3, 0x00, 15},
    {"8-bit plain voice with its interrupt, to its end", 0x20, 2222, 0x4000, 0x4900, 0x4000, 0xE00, 0, 0, 0, 0x03, 0},
    {"starts before its loop, ramp loop shorter than a step",
     0x08, 1024, 0x5100, 0x5180, 0x5000, 0x800, 0x80, 0x81, 0x3F, 0x28, 5},
    {"loop start past its end", 0x08, 999, 0x6400, 0x6300, 0x6200, 0xD00, 0, 0, 0, 0x03, 11},
    {"16-bit voice at the end of its bank", 0x0C, 1800, 0x5FF00, 0x5FFFF, 0x5FFF0, 0xFF0, 0x00, 0x00, 0x00, 0x03, 2},
    {"backward bidirectional, ramp both ways every 8, with its interrupt",
     0x58, 2600, 0x7000, 0x7100, 0x7080, 0x200, 0x20, 0x60, 0x43, 0x38, 8},
    {"16-bit, every address bit set, the fastest step",
     0x1C, 0xFFFF, 0xFFFFF, 0xFFFFF, 0xFFFFF, 0xFFF, 0xFF, 0xFF, 0xFF, 0x18, 1},
    {"8-bit at the top of card memory, its loop start past its end",
     0x08, 0xFFFF, 0xFFF00, 0x00010, 0xFFFF0, 0xFFF, 0, 0, 0, 0x03, 14},
    {"stopped voice, ramp both ways every sample", 0x03, 0, 0x3100, 0x3100, 0x3120, 0x300, 0x20, 0x90, 0x07, 0x18, 4},
    {"stopped 16-bit voice, ramp up every 8 to its end", 0x07, 0, 0x40900, 0x40900, 0x40910, 0x100, 0x00, 0x70, 0x4A, 0x00, 13},
    {"frequency 0, plain, looping ramp every 64", 0x00, 0, 0x3200, 0x3300, 0x3280, 0xA00, 0x40, 0xC0, 0x9C, 0x08, 6},
};

void programVoices(Synth& s) {
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : s.gf1.dram()) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  std::uint8_t n = 0;
  for (const VoiceSetup& v : kVoiceSetups) {
    s.voice(n++);
    s.write16(0x01, v.frequency);
    s.address(0x02, v.start << 9);
    s.address(0x04, v.end << 9);
    s.address(0x0A, (v.current << 9) | 0x55);
    s.write8(0x0C, v.pan);
    s.ramp(v.rampFrom, v.rampLow, v.rampHigh, v.rampRate, v.rampControl);
    s.write8(0x00, v.control);
  }
}

// Writes at fixed samples: a new pitch, a restarted ramp, a jump of the address.
void changeVoices(Synth& s, std::int64_t frame) {
  if (frame == 700) {
    s.voice(0);
    s.write16(0x01, 4321);
    s.voice(6);
    s.write8(0x0D, 0x18);
  } else if (frame == 1501) {
    s.voice(2);
    s.address(0x0A, 0x2600u << 9);
    s.write8(0x00, 0x48);
    s.voice(4);
    s.write8(0x06, 0x41);
  }
}

struct VoiceState {
  std::uint16_t control, currentHigh, currentLow, volume, volumeControl;
  bool operator==(const VoiceState&) const = default;
};
std::vector<VoiceState> voiceStates(Synth& s) {
  std::vector<VoiceState> states;
  for (std::uint8_t n = 0; n < std::size(kVoiceSetups); ++n) {
    s.voice(n);
    states.push_back({s.read16(0x80), s.read16(0x8A), s.read16(0x8B), s.read16(0x89), s.read16(0x8D)});
  }
  return states;
}

// Rendering sample by sample (the card asked for every one) steps each voice
// after every sample; rendering in runs must give the same sound and the same
// registers, interrupts included.
TEST(Gf1Synth, RunsSoundAsSampleBySample) {
  constexpr std::int64_t kFrames = 2400;
  Synth whole;
  Synth single;
  programVoices(whole);
  programVoices(single);
  std::vector<std::int16_t> inRuns;
  std::vector<std::int16_t> oneByOne;
  std::vector<std::uint8_t> irqsInRuns;
  std::vector<std::uint8_t> irqsOneByOne;
  for (std::int64_t f : {std::int64_t{700}, std::int64_t{1501}, kFrames}) {
    const auto frames = whole.runTo(f);
    inRuns.insert(inRuns.end(), frames.begin(), frames.end());
    irqsInRuns.push_back(whole.gf1.irqStatus());
    changeVoices(whole, f);
  }
  for (std::int64_t f = 1; f <= kFrames; ++f) {
    const auto frame = single.runTo(f);
    oneByOne.insert(oneByOne.end(), frame.begin(), frame.end());
    if (f == 700 || f == 1501 || f == kFrames) irqsOneByOne.push_back(single.gf1.irqStatus());
    changeVoices(single, f);
  }
  ASSERT_EQ(inRuns.size(), 2u * kFrames);
  EXPECT_EQ(inRuns, oneByOne);
  EXPECT_EQ(irqsInRuns, irqsOneByOne);
  EXPECT_EQ(voiceStates(whole), voiceStates(single));
  EXPECT_EQ(whole.read8(0x8F), single.read8(0x8F));
}

// The mix thread: the program's thread moves the voices, a worker mixes the
// same blocks from copies. A run must sound the same and leave the same
// registers and interrupts as one on a single thread, including sample
// bytes rewritten through the DRAM port while voices play them, and the
// ring's count of what it lost. A drain through afterMix takes the same
// frames on the side that mixes, without the program's thread waiting.
struct MixThreadCase {
  const char* what;
  std::vector<std::int64_t> drains;  // samples at which the run drains (the last ends it)
  std::int64_t onAt;                 // the sample at which the mix thread comes on
  std::size_t capacity;              // the ring's size in frames
  bool afterMix = false;             // drains through afterMix and drainMixed
  friend void PrintTo(const MixThreadCase& c, std::ostream* os) { *os << c.what; }
};

class Gf1SynthMixThread : public ::testing::TestWithParam<MixThreadCase> {};

TEST_P(Gf1SynthMixThread, SoundsAsOnTheProgramsThread) {
  const MixThreadCase& c = GetParam();
  struct Run {
    std::vector<std::int16_t> frames;
    std::vector<std::uint8_t> irqs;
    std::vector<std::int64_t> dropped;
  };
  auto run = [&](Synth& s, bool thread) {
    Run r;
    auto drain = [&](std::int64_t f) {
      if (!c.afterMix) {
        const auto frames = s.runTo(f);
        r.frames.insert(r.frames.end(), frames.begin(), frames.end());
        r.dropped.push_back(s.gf1.synth().framesDropped());
        return;
      }
      s.m.waitUntil(s.frameTime(f));
      s.gf1.synth().renderToClock();
      s.gf1.synth().afterMix([&] { r.dropped.push_back(s.gf1.synth().drainMixed(r.frames)); });
    };
    s.gf1.synth().setCapacity(c.capacity);
    programVoices(s);
    std::int64_t at = 0;
    for (std::int64_t f : c.drains) {
      if (at <= c.onAt && c.onAt < f) {
        const auto before = s.runTo(c.onAt);
        r.frames.insert(r.frames.end(), before.begin(), before.end());
        if (thread) s.gf1.synth().setMixThread(true);
      }
      drain(f);
      r.irqs.push_back(s.gf1.irqStatus());
      changeVoices(s, f);
      // Voice 0's loop rewritten under it.
      for (std::uint32_t a = 0x1000; a < 0x1010; ++a) s.poke(a, static_cast<std::uint8_t>(a + f));
      at = f;
    }
    EXPECT_EQ(s.gf1.synth().pendingFrames(), 0u) << c.what;
    return r;
  };
  Synth threaded;
  Synth single;
  const Run withThread = run(threaded, true);
  const Run alone = run(single, false);
  EXPECT_TRUE(threaded.gf1.synth().mixThread()) << c.what;
  EXPECT_FALSE(alone.frames.empty()) << c.what;
  EXPECT_EQ(withThread.frames, alone.frames) << c.what;
  EXPECT_EQ(withThread.irqs, alone.irqs) << c.what;
  EXPECT_EQ(withThread.dropped, alone.dropped) << c.what;
  EXPECT_EQ(voiceStates(threaded), voiceStates(single)) << c.what;
  // Off again, it goes on where the worker left off.
  threaded.gf1.synth().setMixThread(false);
  EXPECT_FALSE(threaded.gf1.synth().mixThread());
  EXPECT_EQ(threaded.runTo(c.drains.back() + 500), single.runTo(c.drains.back() + 500)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1SynthMixThread,
    ::testing::Values(MixThreadCase{"drained at the changes", {700, 1501, 2400}, 0, 8192},
                      MixThreadCase{"drained rarely, many hand-overs", {700, 1501, 30000}, 0, 65536},
                      MixThreadCase{"on midway", {700, 1501, 2400}, 1000, 8192},
                      MixThreadCase{"a ring that drops", {700, 1501, 9000}, 0, 1000},
                      MixThreadCase{"drained after the mix", {700, 1501, 2400, 30000}, 0, 65536, true},
                      MixThreadCase{"drained after the mix, on midway", {700, 1501, 2400}, 1000, 8192, true},
                      MixThreadCase{"drained after the mix from a ring that drops", {700, 1501, 9000}, 0, 1000,
                                    true}),
    [](const ::testing::TestParamInfo<MixThreadCase>& p) { return names::caseName(p.param.what); });

// Each voice's own sound before the mix: with the capture on, the card
// sounds as it does without it, and each voice's frames are what the card
// plays with that voice alone; the mix thread keeps the same frames.
class Gf1SynthCapture : public ::testing::TestWithParam<bool> {};

TEST_P(Gf1SynthCapture, SoundsAsWithoutIt) {
  constexpr std::int64_t kFrames = 2400;
  const bool thread = GetParam();
  // The run of RunsSoundAsSampleBySample; the voices' frames collected in voices.
  auto run = [&](Synth& s, bool capture, std::vector<std::vector<std::int16_t>>& voices) {
    if (capture) s.gf1.synth().setVoiceCapture(4096);
    if (thread) s.gf1.synth().setMixThread(true);
    programVoices(s);
    voices.resize(Gf1::kVoices);
    std::vector<std::int16_t> out;
    for (std::int64_t f : {std::int64_t{700}, std::int64_t{1501}, kFrames}) {
      const auto frames = s.runTo(f);
      out.insert(out.end(), frames.begin(), frames.end());
      changeVoices(s, f);
      std::vector<std::int16_t> taken;
      const std::size_t each = s.gf1.synth().takeVoiceCapture(taken);
      EXPECT_EQ(taken.size(), each * 2 * Gf1::kVoices);
      for (std::size_t n = 0; n < voices.size() && each > 0; ++n) {
        const auto from = taken.begin() + static_cast<std::ptrdiff_t>(each * 2 * n);
        voices[n].insert(voices[n].end(), from, from + static_cast<std::ptrdiff_t>(each * 2));
      }
    }
    return out;
  };
  Synth with;
  Synth without;
  std::vector<std::vector<std::int16_t>> captured;
  std::vector<std::vector<std::int16_t>> none;
  EXPECT_EQ(run(with, true, captured), run(without, false, none));
  EXPECT_EQ(voiceStates(with), voiceStates(without));
  EXPECT_EQ(with.gf1.irqStatus(), without.gf1.irqStatus());
  for (const auto& frames : captured) EXPECT_EQ(frames.size(), 2u * kFrames);
  for (const auto& frames : none) EXPECT_TRUE(frames.empty());
  // Voices past the 14 active ones make nothing.
  EXPECT_EQ(captured[20], std::vector<std::int16_t>(2 * kFrames, 0));
}

// Without the changes between drains, each voice's frames are the card's
// output with only that voice sounding.
TEST_P(Gf1SynthCapture, AVoiceAloneSoundsAsItsFrames) {
  constexpr std::int64_t kFrames = 2000;
  const bool thread = GetParam();
  constexpr int kVoices = static_cast<int>(std::size(kVoiceSetups));
  auto start = [&](Synth& s) {
    if (thread) s.gf1.synth().setMixThread(true);
    programVoices(s);
  };
  Synth all;
  all.gf1.synth().setVoiceCapture(kFrames);
  start(all);
  all.runTo(kFrames);
  std::vector<std::int16_t> taken;
  ASSERT_EQ(all.gf1.synth().takeVoiceCapture(taken), static_cast<std::size_t>(kFrames));
  for (int k = 0; k < kVoices; ++k) {
    Synth alone;
    start(alone);
    for (std::uint8_t n = 0; n < kVoices; ++n) {
      if (n == k) continue;
      alone.voice(n);
      alone.write8(0x0D, 0x03);
      alone.write16(0x09, 0);
    }
    const auto frames = alone.runTo(kFrames);
    const auto from = taken.begin() + static_cast<std::ptrdiff_t>(2 * kFrames * k);
    EXPECT_EQ(std::vector<std::int16_t>(from, from + 2 * kFrames), frames) << kVoiceSetups[k].what;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, Gf1SynthCapture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "MixThread" : "OneThread"; });

}  // namespace
}  // namespace zv
