// The GF1's volume ramps and its voice interrupts, sample by sample.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/gf1/gf1_synth_rig.h"
#include "case_names.h"

namespace zv {
namespace {

using Synth = testing::Gf1SynthRig;
constexpr std::uint16_t kBase = Synth::kBase;

struct Phase {
  const char* what;
  std::uint8_t rate;
  std::int64_t startAt;    // the sample the ramp starts on
  std::int64_t restartAt;  // a second write of 0Dh, or -1
  friend void PrintTo(const Phase& p, std::ostream* os) { *os << p.what; }
};

class Gf1RampPhase : public ::testing::TestWithParam<Phase> {};

// A ramp's interval counts from the volume control write that starts it, in
// each voice for itself: the first step comes one whole interval later.
TEST_P(Gf1RampPhase, StepsComeAWholeIntervalAfterTheStart) {
  const Phase& p = GetParam();
  const int every = 1 << (3 * (p.rate >> 6));
  const int step = p.rate & 0x3F;
  Synth s;
  s.voice(1);  // another voice ramping at the same rate since power-up
  s.ramp(0x100, 0x00, 0xFF, p.rate, 0x00);
  s.voice(2);
  s.m.waitUntil(s.frameTime(p.startAt));
  s.ramp(0x100, 0x00, 0xFF, p.rate, 0x00);
  std::int64_t from = p.startAt;
  if (p.restartAt >= 0) {
    s.m.waitUntil(s.frameTime(p.restartAt));
    s.write8(0x0D, 0x00);
    from = p.restartAt;
  }
  const int before = s.volume();
  // The volume each sample is mixed with, at whole and almost whole intervals.
  const struct {
    std::int64_t at;
    int steps;
  } checks[] = {{every - 1, 0}, {every, 1}, {2 * every - 1, 1}, {2 * every, 2}};
  for (const auto& c : checks) {
    s.m.waitUntil(s.frameTime(from + c.at));
    EXPECT_EQ(s.volume(), before + c.steps * step) << p.what << ", sample " << c.at << " of the ramp";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1RampPhase,
    ::testing::Values(Phase{"every sample", 0x03, 5, -1}, Phase{"every 8, started off the 8 grid", 0x41, 5, -1},
                      Phase{"every 64, started off the 64 grid", 0x82, 37, -1},
                      Phase{"every 512, started off the 512 grid", 0xC1, 300, -1},
                      Phase{"every 8, restarted halfway through an interval", 0x41, 3, 8},
                      Phase{"every 64, restarted halfway through an interval", 0x81, 3, 40}),
zv::names::ByWhat());

struct Course {
  const char* what;
  int from;
  std::uint8_t low, high, rate, control;
  std::vector<int> volumes;  // the volume each sample is mixed with
  std::uint8_t controlAfter;
  friend void PrintTo(const Course& c, std::ostream* os) { *os << c.what; }
};

class Gf1RampCourse : public ::testing::TestWithParam<Course> {};

TEST_P(Gf1RampCourse, LoopsTurnsAndStops) {
  const Course& c = GetParam();
  Synth s;
  s.voice(4);
  s.ramp(c.from, c.low, c.high, c.rate, c.control);
  std::vector<int> volumes;
  for (std::size_t n = 0; n < c.volumes.size(); ++n) {
    s.m.waitUntil(s.frameTime(static_cast<std::int64_t>(n)));
    volumes.push_back(s.volume());
  }
  EXPECT_EQ(volumes, c.volumes) << c.what;
  EXPECT_EQ(s.read8(0x8D) & 0x7F, c.controlAfter) << c.what;
}

// Bounds 100h-120h (07h = 10h, 08h = 12h) and steps of 0Ch every sample,
// unless the case says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1RampCourse,
    ::testing::Values(
        Course{"a looping ramp carries its overshoot back in from the start", 0x100, 0x10, 0x12, 0x0C, 0x08,
               {0x100, 0x10C, 0x118, 0x104, 0x110, 0x11C, 0x108, 0x114, 0x100, 0x10C}, 0x08},
        Course{"a bidirectional ramp turns at both bounds", 0x100, 0x10, 0x12, 0x0C, 0x18,
               {0x100, 0x10C, 0x118, 0x11C, 0x110, 0x104, 0x108, 0x114, 0x120, 0x114}, 0x58},
        Course{"a looping ramp down carries its overshoot back in from the end", 0x120, 0x10, 0x12, 0x0C, 0x48,
               {0x120, 0x114, 0x108, 0x11C, 0x110, 0x104, 0x118}, 0x48},
        Course{"a plain ramp stops on its bound", 0x100, 0x10, 0x12, 0x0C, 0x00,
               {0x100, 0x10C, 0x118, 0x120, 0x120}, 0x01},
        Course{"a looping ramp shorter than one step stays between its bounds", 0x100, 0x10, 0x11, 0x3F, 0x08,
               {0x100, 0x110, 0x110, 0x110}, 0x08},
        Course{"a bidirectional ramp shorter than one step stays between its bounds", 0x100, 0x10, 0x11, 0x3F, 0x18,
               {0x100, 0x100, 0x110, 0x100, 0x110}, 0x18},
        Course{"a ramp every 8 samples turns on its step", 0x100, 0x10, 0x12, 0x50, 0x18,
               {0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x110, 0x110, 0x110, 0x110, 0x110,
                0x110, 0x110, 0x110, 0x120, 0x120, 0x120, 0x120, 0x120, 0x120, 0x120, 0x120, 0x110},
               0x58}),
zv::names::ByWhat());

// The card's interrupt on IRQ 5 (latch code 2, vector 0Dh), with a handler
// that notes the time and takes the voice interrupt source.
struct IrqRig : Synth {
  std::vector<Nanos> times;
  std::vector<int> sources;

  IrqRig() {
    m.out8(kBase + 0x0F, 0);
    m.out8(kBase, 0x01);
    m.out8(kBase + 0x0B, 0);     // DMA latch: none
    m.out8(kBase, 0x41);
    m.out8(kBase + 0x0B, 0x02);  // IRQ latch: IRQ 5
    m.out8(kBase, 0x09);         // latches on, output on
    write8(0x4C, 0x07);          // run, DAC and interrupts on
    m.setVector(0x0D, m.registerNative([this](Regs&) {
      times.push_back(m.now());
      sources.push_back(read8(0x8F));
      m.out8(0x20, 0x20);
    }));
    m.out8(0x21, 0x00);
  }
};

struct VoiceIrq {
  const char* what;
  bool ramp;  // a ramp, else a voice playing one sample a step from 0 to 100
  std::uint8_t rate, control;
  int from;
  std::uint8_t low, high;
  std::int64_t samples;  // from the start to the sample that meets the bound
  friend void PrintTo(const VoiceIrq& v, std::ostream* os) { *os << v.what; }
};

class Gf1VoiceIrq : public ::testing::TestWithParam<VoiceIrq> {};

// The interrupt comes with the output sample after which the voice meets its
// bound, with no port access on the way; the source register names the voice
// and the cause.
TEST_P(Gf1VoiceIrq, ArrivesAtItsSample) {
  const VoiceIrq& k = GetParam();
  constexpr std::int64_t kStart = 3;
  IrqRig s;
  s.m.waitUntil(s.frameTime(kStart));
  s.voice(5);
  if (k.ramp) {
    s.ramp(k.from, k.low, k.high, k.rate, k.control);
  } else {
    s.write16(0x01, 1024);
    s.address(0x02, 0);
    s.address(0x04, 100u << 9);
    s.address(0x0A, 0);
    s.write8(0x00, k.control);
  }
  const std::int64_t frame = kStart + k.samples - 1;
  s.m.waitUntil(s.frameTime(frame));
  EXPECT_EQ(s.gf1.irqStatus(), 0) << k.what;
  EXPECT_TRUE(s.times.empty()) << k.what;
  s.m.waitUntil(s.frameTime(frame) + 1);
  EXPECT_EQ(s.times, std::vector<Nanos>{s.frameTime(frame) + 1}) << k.what;
  // Voice 5; bit 7 clear for the end of the sample, bit 6 clear for the ramp.
  EXPECT_EQ(s.sources, std::vector<int>{k.ramp ? 0xA5 : 0x65}) << k.what;
  EXPECT_EQ(s.gf1.irqStatus(), 0) << k.what << ": the handler's read took it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gf1VoiceIrq,
    ::testing::Values(VoiceIrq{"end of a plain sample", false, 0, 0x20, 0, 0, 0, 100},
                      VoiceIrq{"end of a looping sample", false, 0, 0x28, 0, 0, 0, 100},
                      VoiceIrq{"ramp up every sample: 132 steps of 31", true, 0x1F, 0x20, 0, 0x00, 0xFF, 132},
                      VoiceIrq{"ramp up every 8: 5 steps of 63", true, 0x7F, 0x20, 0, 0x00, 0x10, 5 * 8},
                      VoiceIrq{"ramp down every 64: 5 steps of 63", true, 0xBF, 0x60, 0x100, 0x00, 0xFF, 5 * 64},
                      VoiceIrq{"looping ramp", true, 0x3F, 0x28, 0x100, 0x10, 0x20, 5}),
zv::names::ByWhat());

TEST(Gf1VoiceIrq, ALoopInterruptsOnEveryPass) {
  IrqRig s;
  s.voice(7);
  s.write16(0x01, 2048);  // two samples a step
  s.address(0x02, 50u << 9);
  s.address(0x04, 100u << 9);
  s.address(0x0A, 0);
  s.write8(0x00, 0x28);
  s.m.waitUntil(s.frameTime(200));
  // 0 to 100 in 50 samples, then 50 to 100 in 25 each pass.
  std::vector<Nanos> expected;
  for (std::int64_t frame = 49; frame < 200; frame += 25) expected.push_back(s.frameTime(frame) + 1);
  EXPECT_EQ(s.times, expected);
  EXPECT_EQ(s.sources, std::vector<int>(expected.size(), 0x67));
}

}  // namespace
}  // namespace zv
