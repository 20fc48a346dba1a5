// The tick engine: ticks from interrupts at the song's tempo, row ticks and
// later ticks, the walk through patterns and the order list, and the two
// card passes after every tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "case_name.h"
#include "engine_rig.h"
#include "player/engine/player_control.h"
#include "player/engine/tick_engine.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;
using testing::XmPattern;
using testing::XmRow;
using testing::XmSong;

// Ticks run by the end of interrupt i (counted from 1) for a tick step.
std::uint64_t ticksBy(std::uint64_t i, std::uint32_t step) { return i * step >> 32; }
// The interrupt that runs tick n.
std::uint64_t interruptOfTick(std::uint64_t n, std::uint32_t step) {
  // The division gives an estimate that rounding can leave one short, and the loop raises it to
  // the first interrupt whose count reaches n. With a step of 1431655765, just under a third of
  // 2^32, tick 1 is estimated at interrupt 3, but 3 steps make 4294967295, still below 2^32, so
  // the answer is 4.
  std::uint64_t i = (n << 32) / step;
  while (ticksBy(i, step) < n) ++i;
  return i;
}

// One pattern with events in row 0 alone: a note on channel 0 and a cell without a note on the
// last channel. The two land on different channels as long as channels is at least 2.
XmSong plainSong(std::uint16_t rows, std::uint16_t speed, std::uint16_t bpm = 125, std::uint16_t channels = 2) {
  return testing::oneSong(testing::xmPattern(rows, {{{0, XmCell{49, 1}}, {channels - 1, XmCell{0, 0, 0x30}}}}, channels),
                          channels, speed, bpm);
}

struct TimingCase {
  const char* name;
  std::uint8_t source;
  std::uint16_t bpm, speed;
};
class RowTimes : public ::testing::TestWithParam<TimingCase> {};
// The step is read back from the running player, so this checks where rows fall for the step the
// player chose, not how that step follows from the tempo. At speed 6, row 0 belongs to tick 6 and
// row 1 to tick 12.
TEST_P(RowTimes, FollowTheTempoArithmetic) {
  const TimingCase c = GetParam();
  EngineRig rig(plainSong(16, c.speed, c.bpm));
  rig.start(c.source);
  rig.runRows(8);
  const std::uint32_t step = rig.player.state.tickStep;
  ASSERT_GE(rig.rows.size(), 8u);
  for (std::size_t r = 0; r < 8; ++r) {
    // The first row is read on the speed-th tick, every later one speed ticks on.
    EXPECT_EQ(rig.rows[r].interrupt, interruptOfTick(c.speed * (r + 1), step)) << "row " << r;
    EXPECT_EQ(rig.rows[r].row, r);
  }
}
INSTANTIATE_TEST_SUITE_P(Tempos, RowTimes,
                         ::testing::Values(TimingCase{"PcTimerBpm125", 0, 125, 6},
                                           TimingCase{"CardTimerBpm125", 1, 125, 6},
                                           TimingCase{"PcTimerBpm255Speed3", 0, 255, 3},
                                           TimingCase{"CardTimerBpm33Speed2", 1, 33, 2},
                                           TimingCase{"CardTimerSpeed1", 1, 150, 1}),
                         testing::ByName{});

// All three orders play the same pattern, so the leftover break names an order and row that exist,
// and a start that kept it would show up in the recorded rows. The second row is checked too, in
// case a leftover acts one row late.
TEST(TickEngine, StartBeginsAtTheFirstRowWhateverWasPending) {
  XmSong song = plainSong(4, 1);
  song.songLength = 3;
  song.orders = {0, 0, 0};
  EngineRig rig(song);
  PlayerState& s = rig.player.state;
  s.breakPending = 1;  // as a song stopped on a row with a break leaves it
  s.breakOrder = 2;
  s.breakRow = 3;
  s.globalLoopJump = 1;
  s.globalLoopRow = 2;
  rig.start(1);
  rig.runRows(2);
  EXPECT_EQ(rig.rows[0].order, 0);
  EXPECT_EQ(rig.rows[0].row, 0);
  EXPECT_EQ(rig.rows[1].row, 1);
}

// With one row per tick, the number of rows read must equal the number of ticks that the interrupt
// count yields. The 64-row pattern may wrap without changing that.
TEST(TickEngine, SpeedOneMakesEveryTickARowTick) {
  EngineRig rig(plainSong(64, 1));
  rig.start(1);
  rig.runInterrupts(500);
  EXPECT_EQ(rig.rows.size(), ticksBy(rig.player.state.interruptCount, rig.player.state.tickStep));
  EXPECT_EQ(rig.player.channels[0].rowTick, 0);
}

TEST(TickEngine, LaterTicksCountUpInTheRow) {
  EngineRig rig(plainSong(64, 4));
  rig.start(1);
  rig.runRows(1);
  EXPECT_EQ(rig.player.channels[0].rowTick, 0);
  const std::uint32_t step = rig.player.state.tickStep;
  // Row 0 is read on tick 4, so tick 6 is the second tick after it and tick 8 would read the next
  // row. runInterrupts takes a number of further interrupts, hence the subtraction of those
  // already counted.
  rig.runInterrupts(static_cast<std::uint32_t>(interruptOfTick(6, step) - rig.player.state.interruptCount));
  EXPECT_EQ(rig.player.channels[0].rowTick, 2);
}

TEST(TickEngine, OneOrderSongRestartsAndCountsALoop) {
  EngineRig rig(plainSong(4, 1));
  rig.start(1);
  rig.runRows(4);
  // Reading the last row does not count as a loop yet; the count has gone up once the song has
  // started over.
  EXPECT_EQ(rig.player.state.songLoopCount, 0);
  rig.runRows(2);
  std::vector<std::uint16_t> rows;
  for (const auto& r : rig.rows) rows.push_back(r.row);
  EXPECT_EQ(rows, (std::vector<std::uint16_t>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(rig.rows[4].order, 0);
  EXPECT_EQ(rig.player.state.songLoopCount, 1);
}

struct RestartCase {
  const char* name;
  std::uint16_t restart;
  std::uint16_t order;  // where the song goes on after its end
};
class Restart : public ::testing::TestWithParam<RestartCase> {};
TEST_P(Restart, ContinuesInsideTheSong) {
  const RestartCase c = GetParam();
  XmSong song = plainSong(2, 1);
  song.songLength = 3;
  song.orders = {0, 0, 0};
  EngineRig rig(song);
  // Set in the loaded song, past whatever the loader does with the value, so the player itself has
  // to cope with a position outside the song.
  rig.player.song.restartPosition = c.restart;
  rig.start(1);
  rig.runRows(7);
  // Three orders of two rows make six rows: index 5 is the last row of order 2, and index 6 is the
  // first row after the song's end.
  EXPECT_EQ(rig.rows[5].order, 2);
  EXPECT_EQ(rig.rows[6].order, c.order);
  EXPECT_EQ(rig.rows[6].row, 0);
  EXPECT_EQ(rig.player.state.songLoopCount, 1);
}
INSTANTIATE_TEST_SUITE_P(Positions, Restart,
                         ::testing::Values(RestartCase{"AtItsPosition", 1, 1}, RestartCase{"AtTheLastOrder", 2, 2},
                                           // Outside the song: from its first order.
                                           RestartCase{"AtSongLength", 3, 0}, RestartCase{"BeyondTheList", 300, 0}),
                         testing::ByName{});

// The row count 256 does not fit in a byte but the last row's number 255 does, which makes this
// the boundary case. The short second pattern shows that play moves on after row 255 instead of
// wrapping to row 0 of the same order.
TEST(TickEngine, PatternOf256RowsPlaysEveryRow) {
  XmSong song = plainSong(256, 1, 255);
  song.songLength = 2;
  song.orders = {0, 1};
  song.patterns.push_back(testing::xmPattern(2, {{{0, XmCell{49, 1}}}}, 2));
  EngineRig rig(song);
  ASSERT_EQ(rig.player.song.patternLastRow[0], 255);
  rig.start(1);
  rig.runRows(257);
  for (std::size_t r = 0; r < 256; ++r) {
    ASSERT_EQ(rig.rows[r].order, 0);
    ASSERT_EQ(rig.rows[r].row, r);
  }
  EXPECT_EQ(rig.rows[256].order, 1);
  EXPECT_EQ(rig.rows[256].row, 0);
}

TEST(TickEngine, NullPatternPlaysEmptyRows) {
  XmSong song = plainSong(2, 1);
  song.songLength = 2;
  song.orders = {0, 1};
  // A pattern of eight rows without any event data. The loader leaves 0 in its table entry, yet
  // its length still counts: it fills rows 2 to 9 of the record, and row 10 is the song starting
  // again at order 0.
  song.patterns.push_back(XmPattern{8, {}, 9});
  EngineRig rig(song);
  ASSERT_EQ(rig.player.song.patternTable[1], 0u);
  rig.start(1);
  rig.runRows(3);
  EXPECT_EQ(rig.rows[2].order, 1);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(rig.player.rowBuffer.cells[k], Cell{});
  rig.runRows(8);
  for (std::size_t r = 0; r < 8; ++r) EXPECT_EQ(rig.rows[2 + r].row, r);
  EXPECT_EQ(rig.rows[10].order, 0);
}

TEST(TickEngine, EventsForChannelsBeyondTheCountAreIgnored) {
  EngineRig rig(testing::oneSong(
      testing::xmPattern(4, {{{0, XmCell{49, 1}}, {3, XmCell{61, 1, 0x20}}}}, 4), 4, 1));
  ASSERT_EQ(rig.player.song.channelCount, 4);
  // Lowered after loading, so the pattern data still holds an event for channel 3 while the player
  // handles channels 0 and 1. The sentinel shows whether reading a row writes to the buffer cell
  // beyond the count.
  rig.player.song.channelCount = 2;
  const Cell sentinel{0x12, 0x34, 0x05, 0x06, 0x07};
  rig.player.rowBuffer.cells[3] = sentinel;
  rig.start(1);
  rig.runRows(2);
  EXPECT_EQ(rig.player.rowBuffer.cells[3], sentinel);
  EXPECT_EQ(rig.player.channels[3].rowNote, 0);
  EXPECT_EQ(rig.player.channels[3].voiceStart, 0u);
  EXPECT_EQ(rig.player.channels[0].rowNote, 0xFF);  // row 1 of channel 0 is empty
}

TEST(TickEngine, ReadRowStaysInsideThePatternStore) {
  EngineRig rig(plainSong(4, 6));
  rig.start(1);
  rig.player.state.currentOrder = 0;
  rig.player.state.fetchRow = 200;  // far past the pattern and the store's end
  // Called directly, without an interrupt, so that the position can be one that normal play would
  // not reach. The row number is kept as asked, and the cells come out empty.
  readRow(rig.player);
  EXPECT_EQ(rig.player.state.currentRow, 200);
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(rig.player.rowBuffer.cells[k], Cell{});
  rig.player.loader.patternStoreSize = 3;  // a store cut inside the first row
  rig.player.state.fetchRow = 0;
  readRow(rig.player);
  // An order number far beyond the list gives the pattern of the first order.
  EXPECT_EQ(orderPattern(rig.player, 0xFFFF), rig.player.song.orderList[0]);
}

TEST(TickEngine, TellsWhenARowComesFromAPatternLoop) {
  EngineRig rig(plainSong(8, 1));
  rig.start(1);
  rig.runRows(3);
  EXPECT_FALSE(rig.player.rowFromLoopJump);
  // The jump is set by hand, as no effect in this song would do it. The next row read takes it:
  // row 1 follows row 2, the flag is true for that one row, and the request is cleared so that row
  // 2 then follows normally.
  rig.player.channels[1].loopJump = 1;
  rig.player.channels[1].loopRow = 1;
  rig.runRows(1);
  EXPECT_TRUE(rig.player.rowFromLoopJump);
  EXPECT_EQ(rig.rows.back().row, 1);
  EXPECT_EQ(rig.player.channels[1].loopJump, 0);
  rig.runRows(1);
  EXPECT_FALSE(rig.player.rowFromLoopJump);
  EXPECT_EQ(rig.rows.back().row, 2);
}

// After a note starts, its level meter falls by one every 16 interrupts, and
// the note counts as just started for 96 interrupts.
TEST(TickEngine, LevelMeterFallsAndTheNoteStartLasts96Interrupts) {
  EngineRig rig(testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 1}}}}, 1), 1, 6));
  ASSERT_EQ(rig.loaded, 0);
  rig.start(1);
  rig.runRows(1);
  const std::uint32_t start = rig.rows[0].interrupt;
  std::vector<int> started, levels, wantStarted, wantLevels;
  for (std::uint32_t n = 1; n <= 140; ++n) {
    rig.runInterrupts(1);
    ASSERT_EQ(rig.player.state.interruptCount, start + n);
    started.push_back(GetChannelNoteStarted(rig.player, 0));
    levels.push_back(GetChannelLevel(rig.player, 0));
    // Interrupt 95 is the last that counts as just started. The level reads 64 up to n = 15, 63 at
    // 16 and 56 at 140, so the falls keep step with n although the meter is set at interrupt 5.
    wantStarted.push_back(n < 96 ? 1 : 0);
    // The output pass of the fifth interrupt sets the meter to the volume, 64.
    wantLevels.push_back(n < 5 ? 0 : 64 - static_cast<int>(n / 16));
  }
  EXPECT_EQ(rig.rows.size(), 1u) << "the next row came too soon";
  EXPECT_EQ(started, wantStarted);
  EXPECT_EQ(levels, wantLevels);
}

// --- the card passes

struct PassCase {
  const char* name;
  std::uint8_t source;
  std::uint16_t channels;
};
class VoicePasses : public ::testing::TestWithParam<PassCase> {};
TEST_P(VoicePasses, ArriveOnTheFourthAndFifthInterruptAfterTheTick) {
  const PassCase c = GetParam();
  XmRow notes;
  for (int k = 0; k < c.channels; ++k) notes[k] = XmCell{49, 1};
  EngineRig rig(testing::oneSong(testing::xmPattern(8, {notes, {}, notes}, c.channels), c.channels, 3));
  ASSERT_EQ(rig.player.song.channelCount, c.channels);
  rig.start(c.source);
  // The fourth row is run so that both passes belonging to row 2 are finished before the writes
  // are examined.
  rig.runRows(4);
  const std::uint32_t step = rig.player.state.tickStep;
  // Walks back to the interrupt that ran the latest tick and returns the distance. With a step of
  // 2^28, ticks fall on interrupts 16 and 32, so interrupt 36 gives 4.
  auto subtickOf = [step](std::uint32_t i) {
    std::uint32_t t = i;
    while (t > 0 && ticksBy(t, step) == ticksBy(t - 1, step)) --t;
    return i - t;
  };
  std::vector<int> startsPerRow(3, 0);
  for (const auto& w : rig.writes) {
    if (w.interrupt == 0 || w.reg >= 0x40) continue;  // outside playback, or the timer's acknowledge
    const std::uint32_t sub = subtickOf(w.interrupt);
    if (sub == 0) {
      EXPECT_EQ(w.reg, 0x0C) << "only the panning is written at the tick itself";
    } else if (sub == 4) {
      EXPECT_TRUE(w.reg == 0x0D || w.reg == 0x07 || w.reg == 0x08) << "register " << int(w.reg);
    } else {
      // Whatever is not written at the tick or on the fourth interrupt must come on the fifth, so
      // a write on interrupts 1 to 3 or later than 5 ends the test.
      ASSERT_EQ(sub, 5u) << "register " << int(w.reg) << " at interrupt " << w.interrupt;
    }
    // Register 00h is the voice control, and 08h runs the voice with a forward loop. The writes
    // that stop a voice carry other values and are not counted.
    if (w.reg == 0x00 && w.value == 0x08) {
      for (int r = 0; r < 3; ++r) {
        if (w.interrupt == rig.rows[r].interrupt + 5) ++startsPerRow[r];
      }
    }
  }
  // Every voice starts once on the fifth interrupt after the rows with notes.
  EXPECT_EQ(startsPerRow, (std::vector<int>{c.channels, 0, c.channels}));
  // The old sound fades out on the fourth.
  int fades = 0;
  // In register 0Dh, the volume ramp control, bit 40h makes the ramp run downwards. Row 2 is used
  // because by then each channel has a sounding note to fade.
  for (const auto& w : rig.writesTo(0x0D)) fades += w.value == 0x40 && w.interrupt == rig.rows[2].interrupt + 4;
  EXPECT_GE(fades, c.channels);
}
// The GF1 runs between 14 and 32 voices, so the cases take one channel, 14 and the full 32. The
// smallest and largest are run on both timers.
INSTANTIATE_TEST_SUITE_P(Channels, VoicePasses,
                         ::testing::Values(PassCase{"OneChannelCardTimer", 1, 1}, PassCase{"OneChannelPcTimer", 0, 1},
                                           PassCase{"FourteenChannels", 1, 14}, PassCase{"ThirtyTwoChannels", 1, 32},
                                           PassCase{"ThirtyTwoChannelsPcTimer", 0, 32}),
                         testing::ByName{});

}  // namespace
}  // namespace zv::player
