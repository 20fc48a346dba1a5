// The flow effects: position jump, pattern break, pattern loops (one
// channel's and the song-wide one) and the pattern delay, seen in the rows
// the engine plays and the loops it counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "case_name.h"
#include "effect_ticks.h"
#include "engine_rig.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;
using testing::XmRow;
using testing::XmSong;

// XM effect letters.
constexpr std::uint8_t kB = 0x0B, kD = 0x0D, kE = 0x0E;
XmCell jump(std::uint8_t order) { return {0, 0, 0, kB, order}; }
XmCell breakTo(std::uint8_t decimalDigits) { return {0, 0, 0, kD, decimalDigits}; }
XmCell loop(std::uint8_t n) { return {0, 0, 0, kE, static_cast<std::uint8_t>(0x60 | n)}; }
XmCell delay(std::uint8_t n) { return {0, 0, 0, kE, static_cast<std::uint8_t>(0xE0 | n)}; }

struct PatternRows {
  std::uint16_t count;
  std::vector<XmRow> rows;  // from row 0; the rest are empty
};

struct FlowCase {
  const char* name;
  std::vector<PatternRows> patterns;
  std::vector<std::uint8_t> orders;
  std::uint16_t restart;
  std::uint16_t speed;
  const char* played;  // order:row of each row played, in turn
  std::uint8_t loops;  // songLoopCount after them
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

XmSong flowSong(const FlowCase& c) {
  XmSong s;
  s.channels = 2;
  s.tempo = c.speed;
  s.bpm = 125;
  for (const PatternRows& p : c.patterns) s.patterns.push_back(testing::xmPattern(p.count, p.rows, 2));
  s.orders = c.orders;
  s.songLength = static_cast<std::uint16_t>(c.orders.size());
  s.restart = c.restart;
  s.instruments = {testing::sineInstrument()};
  return s;
}

std::size_t rowCount(const char* played) {
  return static_cast<std::size_t>(std::count(played, played + std::strlen(played), ' ') + 1);
}

class Flow : public ::testing::TestWithParam<FlowCase> {};
TEST_P(Flow, PlaysTheRowsInThisOrder) {
  const FlowCase& c = GetParam();
  EngineRig rig(flowSong(c));
  ASSERT_EQ(rig.loaded, 0);
  rig.start();
  rig.runRows(rowCount(c.played));
  EXPECT_EQ(testing::playedRows(rig), c.played);
  EXPECT_EQ(rig.player.state.songLoopCount, c.loops);
}

const PatternRows kPlain4{4, {}};

INSTANTIATE_TEST_SUITE_P(
    JumpsAndBreaks, Flow,
    ::testing::Values(
        // The jump's order and the break's row, whichever channel comes first.
        FlowCase{"BreakThenJumpOnOneRow",
                 {{4, {{}, {{0, breakTo(0x02)}, {1, jump(2)}}}}, kPlain4, kPlain4},
                 {0, 1, 2}, 0, 1, "0:0 0:1 2:2 2:3 0:0", 1},
        FlowCase{"JumpThenBreakOnOneRow",
                 {{4, {{}, {{0, jump(2)}, {1, breakTo(0x02)}}}}, kPlain4, kPlain4},
                 {0, 1, 2}, 0, 1, "0:0 0:1 2:2 2:3 0:0", 1},
        // Out of the last order to order 0, not to the restart position.
        FlowCase{"BreakInTheLastOrderGoesToOrderZero",
                 {kPlain4, {4, {{}, {{0, breakTo(0x03)}}}}},
                 {0, 1}, 1, 1, "0:0 0:1 0:2 0:3 1:0 1:1 0:3 1:0", 1},
        FlowCase{"JumpBeyondTheEndRestarts",
                 {{4, {{}, {{1, jump(0x10)}}}}, kPlain4},
                 {0, 1}, 1, 1, "0:0 0:1 1:0 1:1 1:2 1:3", 1},
        FlowCase{"JumpToTheLastOrder", {{4, {{{0, jump(1)}}}}, kPlain4}, {0, 1}, 0, 1, "0:0 1:0 1:1", 0},
        FlowCase{"JumpBackCountsALoop",
                 {kPlain4, {4, {{}, {}, {{0, jump(0)}}}}},
                 {0, 1}, 0, 1, "0:0 0:1 0:2 0:3 1:0 1:1 1:2 0:0", 1},
        FlowCase{"JumpToTheCurrentOrderCountsALoop",
                 {{4, {{}, {{0, jump(0)}}}}},
                 {0}, 0, 1, "0:0 0:1 0:0 0:1 0:0", 2},
        // D70 is row 70 after the loader's decimal conversion: bounded to 63.
        FlowCase{"BreakToRow70StartsAtRow63",
                 {{2, {{{0, breakTo(0x70)}}}}, {64, {}}},
                 {0, 1}, 0, 1, "0:0 1:63 0:0", 1}),
    testing::ByName{});

INSTANTIATE_TEST_SUITE_P(
    PatternLoops, Flow,
    ::testing::Values(
        // E60 ... E62: the block plays three times in all.
        FlowCase{"LoopPlaysItsBlockThreeTimes",
                 {{6, {{}, {{0, loop(0)}}, {}, {{0, loop(2)}}}}},
                 {0}, 0, 1, "0:0 0:1 0:2 0:3 0:1 0:2 0:3 0:1 0:2 0:3 0:4 0:5", 0},
        // Channel 1's loop inside channel 0's rows starts afresh on each pass.
        FlowCase{"LoopInsideALoop",
                 {{5, {{{0, loop(0)}}, {{1, loop(0)}}, {{1, loop(1)}}, {{0, loop(1)}}}}},
                 {0}, 0, 1, "0:0 0:1 0:2 0:1 0:2 0:3 0:0 0:1 0:2 0:1 0:2 0:3 0:4", 0},
        // Both channels ask to jump on row 3: the later channel's start (row 2) is
        // taken, and both loops are over at the next pass.
        FlowCase{"TwoChannelsJumpOnOneRowTheLaterWins",
                 {{5, {{}, {{0, loop(0)}}, {{1, loop(0)}}, {{0, loop(1)}, {1, loop(1)}}}}},
                 {0}, 0, 1, "0:0 0:1 0:2 0:3 0:2 0:3 0:4 0:0", 1},
        // Channel 1's second loop (rows 2..4) takes in the end of channel 0's
        // (rows 0..3): each of its jumps back finds that end with the loop
        // over, so channel 0 starts its loop again, and so on. From row tick 8
        // on the same seven rows come round for ever.
        FlowCase{"LoopAcrossTheEndOfAnotherRepeatsForEver",
                 {{5, {{{0, loop(0)}, {1, loop(0)}}, {{1, loop(1)}}, {{1, loop(0)}}, {{0, loop(1)}}, {{1, loop(1)}}}}},
                 {0}, 0, 1,
                 "0:0 0:1 0:0 0:1 0:2 0:3 0:0 0:1 "
                 "0:0 0:1 0:2 0:3 0:4 0:2 0:3 0:0 0:1 0:2 0:3 0:4 0:2 0:3 0:0 0:1 0:2 0:3 0:4 0:2 0:3",
                 0},
        // A loop without a start marker starts at row 0; loopRow outlives the pattern.
        FlowCase{"LoopWithoutStartGoesToRowZero",
                 {{3, {{}, {}, {{0, loop(1)}}}}},
                 {0}, 0, 1, "0:0 0:1 0:2 0:0 0:1 0:2 0:0", 1},
        // A break in the loop's body leaves the pattern; the loop never closes.
        FlowCase{"BreakInsideTheLoopBody",
                 {{4, {{{0, loop(0)}}, {{1, breakTo(0x02)}}, {{0, loop(2)}}}}, kPlain4},
                 {0, 1}, 0, 1, "0:0 0:1 1:2 1:3 0:0", 1},
        // The loop's jump is taken; the break waits and acts one row later.
        FlowCase{"LoopAndBreakOnOneRow",
                 {{4, {{{0, loop(0)}}, {}, {{0, loop(1)}, {1, breakTo(0x01)}}}}, kPlain4},
                 {0, 1}, 0, 1, "0:0 0:1 0:2 0:0 1:1", 0}),
    testing::ByName{});

INSTANTIATE_TEST_SUITE_P(
    PatternDelays, Flow,
    ::testing::Values(
        FlowCase{"DelayPlaysTheRowThreeTimes",
                 {{4, {{}, {{0, delay(2)}}}}}, {0}, 0, 3, "0:0 0:1 0:1 0:1 0:2 0:3", 0},
        FlowCase{"DelayAtSpeedOneIsIgnored", {{4, {{}, {{0, delay(2)}}}}}, {0}, 0, 1, "0:0 0:1 0:2 0:3", 0},
        FlowCase{"DelayOnTheLastRow", {{3, {{}, {}, {{1, delay(1)}}}}}, {0}, 0, 2, "0:0 0:1 0:2 0:2 0:0", 1},
        // The jump runs again on every repeat, but after the first it is no
        // longer backwards (nextOrder already is its target): one loop.
        FlowCase{"JumpBackInADelayedRowCountsOneLoop",
                 {{4, {{}, {{0, delay(2)}, {1, jump(0)}}}}}, {0}, 0, 2, "0:0 0:1 0:1 0:1 0:0", 1},
        // The repeats stay in the order being played; the jump acts after them.
        FlowCase{"JumpForwardFromADelayedRow",
                 {{4, {{}, {{0, delay(1)}, {1, jump(2)}}}}, kPlain4, kPlain4},
                 {0, 1, 2}, 0, 2, "0:0 0:1 0:1 2:0", 0},
        FlowCase{"JumpToOrderZeroFromADelayedRow",
                 {kPlain4, {4, {{}, {{0, delay(1)}, {1, jump(0)}}}}},
                 {0, 1}, 0, 2, "0:0 0:1 0:2 0:3 1:0 1:1 1:1 0:0", 1},
        // The song enters pattern 1 at row 1 (lastBreakRow 1). There a break
        // to row 3 shares a row with a delay: held over the repeat, it takes
        // the row the pattern was entered at.
        FlowCase{"BreakDuringADelayTakesTheLastBreakRow",
                 {{4, {{{0, breakTo(0x01)}}}}, {4, {{}, {}, {{0, breakTo(0x03)}, {1, delay(1)}}}}},
                 {0, 1, 0}, 0, 3, "0:0 1:1 1:2 1:2 2:1", 0},
        FlowCase{"BreakDuringADelayWithTheChannelsSwapped",
                 {{4, {{{0, breakTo(0x01)}}}}, {4, {{}, {}, {{0, delay(1)}, {1, breakTo(0x03)}}}}},
                 {0, 1, 0}, 0, 3, "0:0 1:1 1:2 1:2 2:1", 0},
        // Without a delay the same break goes to its own row.
        FlowCase{"BreakWithoutDelayTakesItsRow",
                 {{4, {{{0, breakTo(0x01)}}}}, {4, {{}, {}, {{0, breakTo(0x03)}}}}},
                 {0, 1, 0}, 0, 3, "0:0 1:1 1:2 2:3", 0}),
    testing::ByName{});

TEST(PatternBreak, DuringADelayIsHeldOverTheRepeat) {
  FlowCase c{"", {{4, {{}, {{0, breakTo(0x03)}, {1, delay(1)}}}}, kPlain4}, {0, 1}, 0, 3, "", 0};
  EngineRig rig(flowSong(c));
  rig.start();
  rig.runRows(2);  // rows 0 and 1, the delayed row's first play
  const std::vector<testing::TickView> ticks = testing::runTicks(rig, 3);
  // Later tick 1 arms the delay after channel 0's break has run; tick 2 holds it.
  EXPECT_EQ(ticks[0].state.patternDelayActive, 1);
  EXPECT_EQ(ticks[0].state.breakHold, 0);
  EXPECT_EQ(ticks[1].state.breakHold, 2);
  // The repeat's row start lowers it to 1; the break's handler takes lastBreakRow and clears it.
  EXPECT_TRUE(ticks[2].rowTick);
  EXPECT_EQ(ticks[2].state.breakHold, 0);
  EXPECT_EQ(ticks[2].state.breakRow, 0);
  EXPECT_EQ(ticks[2].state.breakPending, 1);
}

// The S3M loop (parameter bit 7): one loop for the whole song, whichever
// channel marks its start and end. Channel 1's own loop start would be row 0.
TEST(SongWideLoop, SharesItsStartBetweenChannels) {
  FlowCase c{"", {{5, {{}, {{0, loop(1)}}, {}, {{1, loop(2)}}}}}, {0}, 0, 1, "", 0};
  EngineRig rig(flowSong(c));
  testing::patchEffectParam(rig, 0, 1, 0, 0x80);  // SB0
  testing::patchEffectParam(rig, 0, 3, 1, 0x82);  // SB2
  rig.start();
  rig.runRows(11);
  EXPECT_EQ(testing::playedRows(rig), "0:0 0:1 0:2 0:3 0:1 0:2 0:3 0:1 0:2 0:3 0:4");
  EXPECT_EQ(rig.player.channels[0].loopCount, 0);
  EXPECT_EQ(rig.player.channels[1].loopCount, 0);
  EXPECT_EQ(rig.player.state.globalLoopRow, 1);
}

// Both jump at the same row start, the channel's loop to row 0 and the
// song's to row 2: the song-wide jump is applied last.
TEST(SongWideLoop, WinsOverAChannelLoopOnTheSameRow) {
  FlowCase c{"", {{4, {{}, {}, {{0, loop(1)}}, {{0, loop(1)}, {1, loop(1)}}}}}, {0}, 0, 1, "", 0};
  EngineRig rig(flowSong(c));
  testing::patchEffectParam(rig, 0, 2, 0, 0x80);  // SB0 at row 2
  testing::patchEffectParam(rig, 0, 3, 1, 0x81);  // SB1 at row 3
  rig.start();
  rig.runRows(7);
  // On row 3's second pass both loops are over; the pattern ends.
  EXPECT_EQ(testing::playedRows(rig), "0:0 0:1 0:2 0:3 0:2 0:3 0:0");
}

}  // namespace
}  // namespace zv::player
