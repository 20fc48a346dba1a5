// Starting and stopping: start values, panning, loudness scaling, and the
// interrupt handler put on and taken off the PC timer or the card's timer.
#include <gtest/gtest.h>

#include <algorithm>

#include "case_name.h"
#include "engine_rig.h"
#include "platform/memory_map.h"
#include "player/engine/engine_tables.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;

// The PC timer is IRQ 0, and the first interrupt controller maps IRQ n to vector 8 + n; IRQ 5 is
// therefore vector 0x0D.
constexpr std::uint8_t kPcTimerVector = 0x08;
constexpr std::uint8_t kIrq5Vector = 0x0D;  // ULTRASND of the rig: IRQ 5

// A song whose events reach channel channels - 1.
testing::XmSong songOn(std::uint16_t channels, std::uint16_t speed = 6) {
  // Row 0 alone has events: a note on channel 0 and a volume on the last channel. The other three
  // rows are empty.
  return testing::oneSong(testing::xmPattern(4, {{{0, XmCell{49, 1}}, {channels - 1, XmCell{0, 0, 0x30}}}}, channels),
                          channels, speed);
}

// The BIOS raises this count in its own timer handler, so it shows how often the player passed an
// interrupt on.
std::uint32_t biosTicks(EngineRig& rig) { return rig.pc.machine.memory().read32(memory_map::kBiosTickCount); }

TEST(StartMusic, SetsEveryUsedChannelToItsStartValues) {
  EngineRig rig(songOn(4));
  ASSERT_EQ(rig.loaded, kLoaded);
  ASSERT_EQ(rig.player.song.channelCount, 4);
  // Channel 6 lies outside the four in use, so the start must clear records that the song itself
  // would not touch.
  rig.player.channels[6].volume = 33;  // left from an earlier song
  rig.start();
  for (std::size_t k = 0; k < 4; ++k) {
    const ChannelState& c = rig.player.channels[k];
    EXPECT_EQ(c.effect, 0x7F);
    EXPECT_EQ(c.prevEffect, 0x7F);
    EXPECT_EQ(c.instrument, 0xFF);
    EXPECT_EQ(c.prevInstrument, 0xFF);
    EXPECT_EQ(c.periodFactor, 4096u);
    EXPECT_EQ(c.period, 13696u);
  }
  // Unused records are plain zero, not the start values: effect 0 here, against 0x7F in the
  // channels above.
  for (std::size_t k = 4; k < kMaxChannels; ++k) {
    const ChannelState& c = rig.player.channels[k];
    EXPECT_EQ(c.effect, 0);
    EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(c.period, 0u);
    EXPECT_EQ(c.volume, 0);
    EXPECT_EQ(c.pan, 0);
  }
  const PlayerState& s = rig.player.state;
  EXPECT_EQ(s.speed, 6);
  EXPECT_EQ(s.songSpeed, 6);
  // The countdown starts at the full speed, and nextOrder is already 1 because order 0 is loaded
  // by the start.
  EXPECT_EQ(s.tickCountdown, 6);
  EXPECT_EQ(s.bpm, 125);
  EXPECT_EQ(s.tickStep, 0x0A3D70A3u);
  EXPECT_EQ(s.nextOrder, 1);
  EXPECT_EQ(s.rowCounter, 0);
  EXPECT_EQ(s.globalVolume, 64);
  EXPECT_EQ(s.masterVolume, 64);
  EXPECT_EQ(s.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(s.interruptCount, 0u);
  // Entry 0 is the base the scaling starts from, so it stays the same at every loudness.
  EXPECT_EQ(s.scaledVolume[0], volumeCurve[0]);
}

TEST(StartMusic, HeaderSpeedZeroStartsAtSpeedSix) {
  EngineRig rig(songOn(2));
  // Zero would leave a row without any ticks, so it needs a value in its place.
  rig.player.song.initialSpeed = 0;
  rig.start();
  EXPECT_EQ(rig.player.state.speed, 6);
  EXPECT_EQ(rig.player.state.tickCountdown, 6);
}

// The XM header's BPM word: 0 gives the usual 125, above 255 the player's
// top 255, and 1 and 2 one tick a second: every one plays its rows.
struct HeaderBpmCase {
  const char* name;
  std::uint16_t header;
  std::uint8_t bpm;
  std::uint32_t ticksPerSecond;
};
void PrintTo(const HeaderBpmCase& c, std::ostream* os) { *os << c.name; }
class HeaderBpm : public ::testing::TestWithParam<HeaderBpmCase> {};
TEST_P(HeaderBpm, PlaysTheRowsAtTheTempoItGives) {
  const HeaderBpmCase c = GetParam();
  testing::XmSong song = songOn(2, 1);
  song.bpm = c.header;
  EngineRig rig(song);
  ASSERT_EQ(rig.loaded, kLoaded);
  // Checked before the start: the limits are applied when the song is loaded, and the start takes
  // the result over unchanged.
  EXPECT_EQ(rig.player.song.initialBpm, c.bpm);
  rig.start(1);
  EXPECT_EQ(rig.player.state.bpm, c.bpm);
  // Three seconds of the card's timer at speed 1: a row on every tick, the
  // last one perhaps a little late (the tick step is rounded down).
  rig.runInterrupts(3 * 1250);
  EXPECT_LE(rig.rows.size(), 3 * c.ticksPerSecond);
  EXPECT_GE(rig.rows.size(), 3 * c.ticksPerSecond - 1);
}
// Ticks a second are bpm x 64 / 159 in whole numbers, but at least 1: 125 gives 50, 255 gives 102,
// and 1 and 2 would give 0. At 102 the three seconds hold 306 rows, so the four-row song repeats
// many times.
INSTANTIATE_TEST_SUITE_P(Words, HeaderBpm,
                         ::testing::Values(HeaderBpmCase{"ZeroIs125", 0, 125, 50},
                                           HeaderBpmCase{"One", 1, 1, 1},
                                           HeaderBpmCase{"Two", 2, 2, 1},
                                           HeaderBpmCase{"TwoHundredFiftySixIs255", 256, 255, 102},
                                           HeaderBpmCase{"ThreeHundredIs255", 300, 255, 102}),
                         testing::ByName{});

struct PanCase {
  const char* name;
  std::uint8_t code;
  std::int8_t separation;
  std::uint8_t pan, card;
};
class StartPanning : public ::testing::TestWithParam<PanCase> {};
TEST_P(StartPanning, ScalesTheCodeBySeparation) {
  const PanCase c = GetParam();
  EngineRig rig(songOn(2));
  // Replaces the loaded code, which the start turns into a pan and sends to the card.
  rig.player.song.defaultPan[1] = c.code;
  rig.start(1, -1, c.separation);
  EXPECT_EQ(rig.player.channels[1].pan, c.pan);
  EXPECT_EQ(rig.player.channels[1].finalPan, c.pan);
  const auto pans = rig.writesTo(0x0C, 1);
  // Exactly one write is expected: the pan is sent once at the start and not repeated.
  ASSERT_EQ(pans.size(), 1u);
  EXPECT_EQ(pans[0].value, c.card);
}
// Code 0 gives 128 - 36 = 92 and code 2 gives 128 + 36 = 164; the card gets a sixteenth, 5 and 10.
// Codes from 0x20 up carry a position in the low four bits, ignore the separation and go to the
// card as they are.
INSTANTIATE_TEST_SUITE_P(Codes, StartPanning,
                         ::testing::Values(PanCase{"Left", 0, 36, 92, 5}, PanCase{"Centre", 1, 36, 128, 8},
                                           PanCase{"Right", 2, 36, 164, 10},
                                           PanCase{"NegativeSeparationSwaps", 0, -36, 164, 10},
                                           PanCase{"ExplicitFifteen", 0x2F, 36, 255, 0x2F},
                                           PanCase{"ExplicitZero", 0x20, 36, 0, 0x20}),
                         testing::ByName{});

struct VolumeCase {
  const char* name;
  std::int8_t volume;
  std::uint16_t channels;
  int factor;
};
class StartVolume : public ::testing::TestWithParam<VolumeCase> {};
TEST_P(StartVolume, ScalesTheCurve) {
  const VolumeCase c = GetParam();
  EngineRig rig(songOn(c.channels));
  rig.start(1, c.volume);
  const auto& scaled = rig.player.state.scaledVolume;
  for (std::size_t i = 0; i < volumeCurve.size(); ++i) {
    // Scaling works on the distance from entry 0, not on the entry itself, so factor 0 sets the
    // whole table to the silent base value rather than to zero.
    const int expected = volumeCurve[0] + (volumeCurve[i] - volumeCurve[0]) * c.factor / 64;
    ASSERT_EQ(scaled[i], expected) << "entry " << i;
  }
}
// The factor is the volume plus 16: 48 gives 64 / 64, the curve unchanged, and 120 is first held
// at 50, which gives 66. The value -1 is not scaled as 15 but asks for a loudness chosen by the
// number of channels.
INSTANTIATE_TEST_SUITE_P(Volumes, StartVolume,
                         ::testing::Values(VolumeCase{"AutomaticEightChannels", -1, 8, 62},
                                           VolumeCase{"AutomaticTwoChannels", -1, 2, 64},
                                           VolumeCase{"FortyEightKeepsTheCurve", 48, 2, 64},
                                           VolumeCase{"MinusSixteenIsSilence", -16, 2, 0},
                                           // Outside -16..50: clamped, so no entry passes 16 bits.
                                           VolumeCase{"AboveFiftyClamped", 120, 2, 66},
                                           VolumeCase{"BelowMinusSixteenClamped", -100, 2, 0}),
                         testing::ByName{});

TEST(StartMusic, PcTimerRunsAtAThousandAndChainsTheBiosEveryFiftyFifth) {
  EngineRig rig(songOn(2));
  // Read before the start, as the reference for both the saved handler and the vector put back at
  // the end.
  const FarPtr bios = rig.pc.machine.vector(kPcTimerVector);
  rig.start(0);
  EXPECT_EQ(rig.player.state.interruptRate, 1000);
  // The timer's input clock of 1193182 Hz divided by 1000 gives 1193.
  EXPECT_EQ(rig.pc.pit.divisor(), 1193u);
  EXPECT_EQ(rig.pc.machine.vector(kPcTimerVector), rig.player.state.tickHandler);
  EXPECT_EQ(rig.player.state.previousHandler, bios);
  const std::uint32_t ticksBefore = biosTicks(rig);
  const Nanos t0 = rig.pc.machine.now();
  rig.runInterrupts(550);
  // The BIOS expects about 18.2 ticks a second, and 1000 / 55 is 18.18. So 550 interrupts must
  // pass on exactly 10, or the PC's clock would run wrong during a song.
  EXPECT_EQ(biosTicks(rig) - ticksBefore, 10u);
  EXPECT_NEAR(static_cast<double>(rig.pc.machine.now() - t0) / kNanosPerSecond, 0.55, 0.002);

  StopMusic(rig.player);
  EXPECT_EQ(rig.pc.machine.vector(kPcTimerVector), bios);
  // 65536 is the divisor the BIOS runs with; the fast rate must not outlive the song.
  EXPECT_EQ(rig.pc.pit.divisor(), 65536u);
  EXPECT_EQ(rig.player.state.interruptCount, 0u);
}

TEST(StartMusic, CardTimerRunsAtTwelveFiftyOnTheCardsIrq) {
  EngineRig rig(songOn(2));
  const FarPtr before = rig.pc.machine.vector(kIrq5Vector);
  rig.start(1);
  EXPECT_EQ(rig.player.state.interruptRate, 1250);
  EXPECT_EQ(rig.pc.machine.vector(kIrq5Vector), rig.player.state.tickHandler);
  // A clear bit in the controller's mask lets the interrupt through, and 0x20 is bit 5.
  EXPECT_EQ(rig.pc.machine.in8(0x21) & 0x20, 0);  // IRQ 5 unmasked
  EXPECT_EQ(rig.pc.pit.divisor(), 65536u);        // the PC timer is left alone
  const Nanos t0 = rig.pc.machine.now();
  rig.runInterrupts(1250);
  EXPECT_NEAR(static_cast<double>(rig.pc.machine.now() - t0) / kNanosPerSecond, 1.0, 0.002);

  StopMusic(rig.player);
  EXPECT_EQ(rig.pc.machine.vector(kIrq5Vector), before);
  // The mask bit is set again, so the card's line is closed once its handler is gone.
  EXPECT_EQ(rig.pc.machine.in8(0x21) & 0x20, 0x20);
  EXPECT_EQ(rig.pc.gf1.timerControl(), 0);
  // At 1250 a second, 20 ms would bring 25 interrupts if the timer still ran.
  rig.pc.machine.delayMs(20);
  EXPECT_EQ(rig.player.state.interruptCount, 0u);  // nothing counts any more
}

TEST(StartMusic, CardTimerWithoutIrqFallsBackToThePcTimer) {
  EngineRig rig(songOn(2));
  rig.player.card.cardIrq = 0;
  rig.start(1);
  // The state must name the timer really used, since the rate and the vector to give back depend
  // on it.
  EXPECT_EQ(rig.player.state.timerSource, 0);
  EXPECT_EQ(rig.player.state.interruptRate, 1000);
  EXPECT_EQ(rig.pc.machine.vector(kPcTimerVector), rig.player.state.tickHandler);
}

// No channel to play: nothing is installed and no port is touched, but the
// loudness scale is set, since a sample played by hand reads it.
TEST(StartMusic, WithoutASongInstallsNothingButScalesTheVolume) {
  EngineRig rig(songOn(2));
  rig.player.song.channelCount = 0;
  const FarPtr bios = rig.pc.machine.vector(kPcTimerVector);
  rig.ports.clear();
  // Volume 48 keeps the curve as it is, so the last check can compare with volumeCurve directly.
  rig.start(0, 48);
  EXPECT_EQ(rig.pc.machine.vector(kPcTimerVector), bios);
  EXPECT_TRUE(rig.ports.empty());
  EXPECT_EQ(rig.player.state.handlerInstalled, 0);
  EXPECT_EQ(rig.player.state.scaledVolume[256], volumeCurve[256]);
}

class StartTwice : public ::testing::TestWithParam<std::uint8_t> {};
TEST_P(StartTwice, KeepsTheOriginalVectorToGiveBack) {
  const std::uint8_t source = GetParam();
  const std::uint8_t vector = source ? kIrq5Vector : kPcTimerVector;
  EngineRig rig(songOn(2));
  const FarPtr original = rig.pc.machine.vector(vector);
  rig.start(source);
  rig.runInterrupts(30);
  // The handler is still installed here. Saving the vector again would store the player's own
  // handler as the previous one, and StopMusic would then leave it in place.
  rig.start(source);
  EXPECT_EQ(rig.player.state.previousHandler, original);
  EXPECT_EQ(rig.player.state.interruptCount, 0u);  // the song starts afresh
  rig.runInterrupts(30);
  StopMusic(rig.player);
  EXPECT_EQ(rig.pc.machine.vector(vector), original);
}
INSTANTIATE_TEST_SUITE_P(Sources, StartTwice, ::testing::Values(0, 1),
                         [](const auto& i) { return i.param ? "CardTimer" : "PcTimer"; });

class StopBeforeFirstInterrupt : public ::testing::TestWithParam<std::uint8_t> {};
TEST_P(StopBeforeFirstInterrupt, StillGivesTheInterruptBack) {
  const std::uint8_t source = GetParam();
  const std::uint8_t vector = source ? kIrq5Vector : kPcTimerVector;
  EngineRig rig(songOn(2));
  const FarPtr original = rig.pc.machine.vector(vector);
  rig.start(source);
  // With the count held at 0, StopMusic cannot tell from it that a song is running. It must go by
  // the installed handler, or the vector would keep pointing at the player.
  rig.player.state.paused = 1;  // paused from the start: no interrupt is counted
  rig.pc.machine.delayMs(10);
  ASSERT_EQ(rig.player.state.interruptCount, 0u);
  StopMusic(rig.player);
  EXPECT_EQ(rig.pc.machine.vector(vector), original);
  // With the card's timer the divisor was not changed in the first place; with the PC timer it
  // must be put back.
  EXPECT_EQ(rig.pc.pit.divisor(), 65536u);
  EXPECT_EQ(rig.player.state.handlerInstalled, 0);
}
INSTANTIATE_TEST_SUITE_P(Sources, StopBeforeFirstInterrupt, ::testing::Values(0, 1),
                         [](const auto& i) { return i.param ? "CardTimer" : "PcTimer"; });

TEST(StopMusic, SecondCallTouchesNoPort) {
  EngineRig rig(songOn(3));
  rig.start(1);
  rig.runInterrupts(20);
  rig.writes.clear();
  StopMusic(rig.player);
  // The voices and their ramps are stopped from the last channel down.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> stops;
  for (const auto& w : rig.writes) {
    // Other registers are left out of the list, as the order of the stops is what counts here.
    if (w.reg == 0x00 || w.reg == 0x0D) stops.emplace_back(w.voice, w.reg);
  }
  EXPECT_EQ(stops, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{
                       {2, 0x00}, {2, 0x0D}, {1, 0x00}, {1, 0x0D}, {0, 0x00}, {0, 0x0D}}));
  // The first call did touch ports; cleared, the list shows what the second one adds.
  rig.ports.clear();
  StopMusic(rig.player);
  EXPECT_TRUE(rig.ports.empty());
}

TEST(StopMusic, BeforeAnyStartTouchesNoPort) {
  EngineRig rig(songOn(2));
  // Setting up the rig may have left accesses in the list, so it is emptied before the call.
  rig.ports.clear();
  StopMusic(rig.player);
  EXPECT_TRUE(rig.ports.empty());
}

}  // namespace
}  // namespace zv::player
