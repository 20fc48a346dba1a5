// Speed and tempo effects: set BPM with its lower limit in both tempo
// modes, set speed, speed 0 as the song's end, and E0/EF doing nothing.
#include <gtest/gtest.h>

#include <utility>

#include "case_name.h"
#include "effect_ticks.h"
#include "engine_rig.h"
#include "player/engine/player_start.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;
using testing::XmRow;

constexpr std::uint8_t kE = 0x0E, kF = 0x0F;

// Two channels, 8 rows; the cell goes on channel 0 of row 1.
testing::XmSong songWith(XmCell cell, std::uint16_t speed = 6) {
  return testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 1}}}, {{0, cell}}}, 2), 2, speed, 125);
}

struct BpmCase {
  const char* name;
  std::uint8_t param;
  std::uint8_t tempoMode;
  std::uint8_t bpm;             // as the row leaves it
  std::uint32_t ticksPerSecond;
};
void PrintTo(const BpmCase& c, std::ostream* os) { *os << c.name; }

class SetBpm : public ::testing::TestWithParam<BpmCase> {};
TEST_P(SetBpm, SetsTheTickStep) {
  const BpmCase c = GetParam();
  EngineRig rig(songWith({0, 0, 0, kF, c.param}));
  rig.player.song.tempoMode = c.tempoMode;
  rig.start(1);
  rig.runRows(2);
  const PlayerState& s = rig.player.state;
  EXPECT_EQ(s.bpm, c.bpm);
  EXPECT_EQ(s.songBpm, c.bpm);
  EXPECT_EQ(ticksPerSecond(c.bpm, c.tempoMode), c.ticksPerSecond);
  EXPECT_EQ(s.tickStep, tickStepFor(c.ticksPerSecond, 1250));
}
INSTANTIATE_TEST_SUITE_P(
    Tempos, SetBpm,
    ::testing::Values(
        // F20 reaches the engine as BPM 32: ignored, the song's 125 stays.
        BpmCase{"Bpm32IsIgnored", 0x20, 0, 125, 50}, BpmCase{"Bpm33IsTaken", 0x21, 0, 33, 13},
        BpmCase{"Bpm82InTheXmAndModTempo", 0x52, 0, 82, 33}, BpmCase{"Bpm82InTheS3mTempo", 0x52, 1, 82, 32},
        BpmCase{"Bpm255", 0xFF, 0, 255, 102}),
    testing::ByName{});

TEST(SetBpm, TakesEffectAtTheNextInterrupt) {
  // At speed 1 every tick reads a row: the rows after the change follow the new step.
  EngineRig rig(songWith({0, 0, 0, kF, 0xFA}, 1));
  rig.start(1);
  rig.runRows(5);
  const std::uint32_t step = rig.player.state.tickStep;
  ASSERT_EQ(step, tickStepFor(100, 1250));
  for (std::size_t r = 3; r < 5; ++r) {
    const std::uint32_t gap = rig.rows[r].interrupt - rig.rows[r - 1].interrupt;
    EXPECT_TRUE(gap == 12 || gap == 13) << "1250 interrupts per second at 100 ticks: " << gap;
  }
}

struct SpeedCase {
  const char* name;
  std::uint8_t param;
  std::uint8_t speedZeroEnds;
  std::uint16_t speed;       // after the row
  std::uint8_t loops;        // songLoopCount
  std::size_t rowsIn30Ticks; // rows played within 30 ticks of row 1's row tick
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SetSpeed : public ::testing::TestWithParam<SpeedCase> {};
TEST_P(SetSpeed, SetsTicksPerRow) {
  const SpeedCase c = GetParam();
  EngineRig rig(songWith({0, 0, 0, kF, c.param}, 6));
  rig.start(1);
  rig.player.state.speedZeroEnds = c.speedZeroEnds;
  rig.runRows(2);
  const PlayerState& s = rig.player.state;
  EXPECT_EQ(s.speed, c.speed);
  EXPECT_EQ(s.songSpeed, c.speed);
  EXPECT_EQ(s.songLoopCount, c.loops);
  const std::size_t before = rig.rows.size();
  testing::runTicks(rig, 30);
  EXPECT_EQ(rig.rows.size() - before, c.rowsIn30Ticks);
}
INSTANTIATE_TEST_SUITE_P(Speeds, SetSpeed,
                         ::testing::Values(SpeedCase{"Speed3", 0x03, 1, 3, 0, 10},
                                           SpeedCase{"Speed1", 0x01, 1, 1, 0, 30},
                                           SpeedCase{"Speed31", 0x1F, 1, 31, 0, 0},
                                           // The song's end: frozen on its row.
                                           SpeedCase{"ZeroEndsTheSong", 0x00, 1, 0, 0xFF, 0},
                                           SpeedCase{"ZeroIgnored", 0x00, 0, 6, 0, 5}),
                         testing::ByName{});

TEST(SetSpeed, ZeroFreezesTheRowWhileLaterTicksGoOn) {
  // Channel 1 cuts its note on tick 8 of the frozen row, beyond the old speed.
  const std::vector<XmRow> rows{{{0, XmCell{49, 1}}, {1, XmCell{49, 1}}},
                                 {{0, XmCell{0, 0, 0, kF, 0}}, {1, XmCell{0, 0, 0, kE, 0xC8}}}};
  testing::XmSong song = testing::oneSong(testing::xmPattern(4, rows, 2), 2, 6, 125);
  EngineRig rig(song);
  rig.start(1);
  rig.runRows(2);
  const std::vector<testing::TickView> ticks = testing::runTicks(rig, 12, 1);
  EXPECT_EQ(rig.rows.size(), 2u);
  EXPECT_EQ(rig.player.state.currentRow, 1);
  for (std::size_t t = 0; t < ticks.size(); ++t) {
    EXPECT_FALSE(ticks[t].rowTick);
    EXPECT_EQ(ticks[t].channel.rowTick, t + 1);
    EXPECT_EQ(ticks[t].channel.volume, t + 1 >= 8 ? 0 : 64) << "tick " << t + 1;
  }
}

// E0y and EFy carry no action: the song plays as without them.
TEST(ExtendedZeroAndF, ChangeNothing) {
  auto run = [](XmCell a, XmCell b) {
    // Channel 1's volume byte in row 0 keeps the channel count at 2 in both songs.
    EngineRig rig(testing::oneSong(
        testing::xmPattern(4, {{{0, XmCell{49, 1}}, {1, XmCell{0, 0, 0x30}}}, {{0, a}, {1, b}}}, 2), 2, 3, 125));
    rig.start(1);
    rig.runRows(3);
    return std::make_pair(rig.writes, rig.player.state.tickStep);
  };
  const auto plain = run({}, {});
  const auto withEffects = run({0, 0, 0, kE, 0x05}, {0, 0, 0, kE, 0xF7});
  EXPECT_EQ(withEffects.first, plain.first);
  EXPECT_EQ(withEffects.second, plain.second);
}

}  // namespace
}  // namespace zv::player
