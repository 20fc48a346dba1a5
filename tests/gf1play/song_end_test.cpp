// Where a run of a song ends: pattern loops on two channels in MOD and XM,
// whether they play out or send the song round the same rows for ever, and
// runs of more passes than the player's own 8-bit loop count holds.
#include "gf1play/song_end.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../player/engine/case_name.h"
#include "../player/engine/engine_rig.h"
#include "../player/loader_rig.h"
#include "../player/mod_builder.h"
#include "gf1play/playback.h"
#include "gf1play/run_options.h"

namespace gf1play {
namespace {

using zv::testing::LoaderRig;

constexpr std::uint8_t kEffectE = 0x0E, kBreak = 0x0D, kSetSpeed = 0x0F;
constexpr std::uint16_t kRows = 8;   // the rows in play: a break on the last goes back to row 0
constexpr std::uint16_t kChannels = 4;
constexpr int kFlowChannel = 3;      // speed 1 on row 0 and the break on the last row

// An E6x on a channel: x 0 marks the loop's start, x 1..15 closes it.
struct LoopMark {
  std::uint16_t row;
  int channel;
  std::uint8_t x;
};

struct SongRun {
  std::string rows;  // order:row of every row in the run
  bool ended = false;
  double seconds = 0;  // from the start of the music to the run's end
};

SongRun playThrough(LoaderRig& rig, int loops) {
  Options o;
  o.loops = loops;
  o.capSeconds = 60;
  SongRun run;
  Playback playback(rig.pc.machine, rig.player, o);
  playback.onRow = [&run](const RowTick& tick) {
    if (!run.rows.empty()) run.rows += ' ';
    run.rows += std::to_string(tick.order) + ':' + std::to_string(tick.row);
  };
  playback.start();
  playback.runInVirtualTime(1000, [] { return true; });
  run.ended = playback.songEnded();
  run.seconds = static_cast<double>(playback.endTime() - playback.startTime()) / 1e9;
  return run;
}

SongRun playXm(const std::vector<LoopMark>& marks, int loops = 1) {
  using zv::testing::XmCell;
  std::vector<zv::testing::XmRow> rows(kRows);
  rows[0][0] = XmCell{49, 1};
  for (const LoopMark& m : marks) rows[m.row][m.channel] = XmCell{0, 0, 0, kEffectE, static_cast<std::uint8_t>(0x60 | m.x)};
  rows[kRows - 1][kFlowChannel] = XmCell{0, 0, 0, kBreak, 0};
  zv::testing::EngineRig rig(zv::testing::oneSong(zv::testing::xmPattern(kRows, rows, kChannels), kChannels, 1));
  EXPECT_EQ(rig.loaded, 0);
  return playThrough(rig, loops);
}

SongRun playMod(const std::vector<LoopMark>& marks, int loops = 1) {
  using zv::testing::ModCell;
  zv::testing::ModPattern pattern(kChannels);
  pattern.set(0, 0, ModCell{428, 1, 0, 0});
  pattern.set(0, kFlowChannel, ModCell{0, 0, kSetSpeed, 1});
  for (const LoopMark& m : marks) {
    pattern.set(m.row, static_cast<std::uint32_t>(m.channel), ModCell{0, 0, kEffectE, static_cast<std::uint8_t>(0x60 | m.x)});
  }
  pattern.set(kRows - 1, kFlowChannel, ModCell{0, 0, kBreak, 0});
  zv::testing::ModSong song;
  song.patterns = {pattern};
  zv::testing::ModSample square;
  for (int i = 0; i < 64; ++i) square.data.push_back(static_cast<std::int8_t>(i % 32 < 16 ? 40 : -40));
  square.loopLength = 32;
  song.samples = {square};
  LoaderRig rig;
  rig.write("song.mod", zv::testing::buildMod(song));
  EXPECT_EQ(rig.load("song.mod"), 0);
  return playThrough(rig, loops);
}

struct LoopsCase {
  const char* name;
  std::vector<LoopMark> marks;
  const char* rows;  // the run, as order:row
};

void PrintTo(const LoopsCase& c, std::ostream* os) { *os << c.name; }

class TwoChannelLoops : public ::testing::TestWithParam<LoopsCase> {};

TEST_P(TwoChannelLoops, EndTheSongAfterTheseRows) {
  const LoopsCase& c = GetParam();
  for (const SongRun& run : {playXm(c.marks), playMod(c.marks)}) {
    EXPECT_EQ(run.rows, c.rows);
    EXPECT_TRUE(run.ended);
    EXPECT_LT(run.seconds, 1.0);  // 50 rows a second; far from the cap
  }
}

INSTANTIATE_TEST_SUITE_P(
    Songs, TwoChannelLoops,
    ::testing::Values(
        // Channel 1's loop inside channel 0's plays afresh on each pass of it;
        // the break on the last row is the song's end.
        LoopsCase{"LoopInsideALoop",
                  {{0, 0, 0}, {2, 1, 0}, {4, 1, 1}, {6, 0, 1}},
                  "0:0 0:1 0:2 0:3 0:4 0:2 0:3 0:4 0:5 0:6 0:0 0:1 0:2 0:3 0:4 0:2 0:3 0:4 0:5 0:6 0:7"},
        // Counts 2 and 1 closing on one row: the jumps come back to rows 0
        // and 1 with other counts each time, until both loops are over.
        LoopsCase{"LoopsOfTwoCountsClosingOnOneRow",
                  {{0, 0, 0}, {1, 1, 0}, {3, 0, 2}, {3, 1, 1}},
                  "0:0 0:1 0:2 0:3 0:1 0:2 0:3 0:0 0:1 0:2 0:3 0:1 0:2 0:3 0:0 0:1 0:2 0:3 0:1 0:2 0:3 "
                  "0:4 0:5 0:6 0:7"},
        // Channel 1's second loop (rows 2..4) takes in the end of channel 0's
        // (rows 0..3) and starts it again on every pass; from row tick 8 on
        // the same seven rows come round for ever. The song ends when channel
        // 0's jump to row 0 leaves everything as it did seven rows before.
        LoopsCase{"LoopAcrossTheEndOfAnotherEndsWhereTheFlowRepeats",
                  {{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}, {3, 0, 1}, {4, 1, 1}},
                  "0:0 0:1 0:0 0:1 0:2 0:3 0:0 0:1 0:0 0:1 0:2 0:3 0:4 0:2 0:3"}),
    zv::testing::ByName{});

// Each further pass of a song that repeats for ever is its round once more.
TEST(TwoChannelLoops, EveryFurtherPassIsOneRound) {
  const std::vector<LoopMark> marks{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}, {3, 0, 1}, {4, 1, 1}};
  const std::string first = "0:0 0:1 0:0 0:1 0:2 0:3 0:0 0:1 0:0 0:1 0:2 0:3 0:4 0:2 0:3";
  const std::string round = " 0:0 0:1 0:2 0:3 0:4 0:2 0:3";
  EXPECT_EQ(playXm(marks, 3).rows, first + round + round);
}

// One row tick of a song of one row: every tick wraps, counted in 8 bits.
RowTick wrapTick(int n) {
  RowTick t;
  t.time = n * zv::Nanos{20'000'000};
  t.songLoopCount = static_cast<std::uint8_t>(n);
  return t;
}

// The player's count of wraps runs round from FFh to 0; none of its values
// ends the run before the passes asked for.
TEST(SongEnd, PlaysEveryPassAskedFor) {
  for (const int passes : {255, 256, 300, 1000}) {
    SongEnd end(passes);
    int taken = 0;
    for (int n = 0; n < 2000 && end.take(wrapTick(n)); ++n) ++taken;
    EXPECT_EQ(taken, passes);
    EXPECT_EQ(end.passesDone(), passes);
    EXPECT_EQ(end.endTime(), wrapTick(passes).time);
  }
}

// A speed of 0 ends the run at once, on any pass.
TEST(SongEnd, ASpeedZeroStopEndsEveryPass) {
  SongEnd end(5);
  EXPECT_TRUE(end.take(wrapTick(0)));
  RowTick stop = wrapTick(1);
  stop.stopped = true;
  EXPECT_TRUE(end.take(stop));
  EXPECT_TRUE(end.ended());
  EXPECT_EQ(end.endTime(), wrapTick(2).time);
}

}  // namespace
}  // namespace gf1play
