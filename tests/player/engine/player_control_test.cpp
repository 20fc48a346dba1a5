// The control interface: repositioning, tempo and speed overrides, pause,
// panning, muting, a sample played on a voice of its own, and the queries,
// with out-of-range arguments that must touch nothing outside the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "case_name.h"
#include "engine_rig.h"
#include "player/card/gf1_register_access.h"
#include "player/engine/player_control.h"

namespace zv::player {
namespace {

using testing::CardWrite;
using testing::EngineRig;
using testing::XmCell;
using testing::XmRow;
using testing::XmSong;

constexpr std::uint8_t kC4 = 49;  // XM note numbers count from C-0 = 1
// As an XM effect number, this sets the speed when its parameter is below 32 and the BPM
// otherwise; the parameter 4 used below is therefore a speed.
constexpr std::uint8_t kSetSpeedFx = 0x0F;
constexpr std::uint8_t kPatternBreakFx = 0x0D;
constexpr std::uint8_t kVibratoFx = 0x04;
// Pause and the mixer inputs are checked through raw port accesses, since this port lies outside
// the card registers that rig.writes records by voice and register.
constexpr std::uint16_t kMixControlPort = EngineRig::kBase + 0x000;
// At 125 BPM the card's timer gives a tick every 25 interrupts.
constexpr double kInterruptsPerTick = 25.0;

// A song of several orders over three patterns of rows rows each; every row
// of every pattern starts a note on channel 0, channel 1 only shows the
// channel count.
XmSong orderedSong(std::vector<std::uint8_t> orders, std::uint16_t rows, std::uint16_t speed) {
  // Channel 1 gets neither note nor instrument, just a volume column value, so it counts as a used
  // channel without starting a sound.
  std::vector<XmRow> cells(rows, XmRow{{0, XmCell{kC4, 1}}, {1, XmCell{0, 0, 0x30}}});
  // oneSong supplies the instrument and header; its single pattern is kept as pattern 0 of the
  // list built next.
  XmSong song = testing::oneSong(testing::xmPattern(rows, cells, 2), 2, speed);
  // Pattern 2 is two rows longer than the others, so tests can tell it apart by length: with rows
  // = 4 it plays rows 0 to 5. Its two extra rows have no cells.
  song.patterns = {song.patterns[0], testing::xmPattern(rows, cells, 2),
                   testing::xmPattern(static_cast<std::uint16_t>(rows + 2), cells, 2)};
  // The length must be taken before the move on the next line, which leaves orders with
  // unspecified contents.
  song.songLength = static_cast<std::uint16_t>(orders.size());
  song.orders = std::move(orders);
  return song;
}

// Picks the writes stamped with one interrupt count. Code called between two interrupts leaves all
// its writes under the same count, so the result keeps their exact order.
std::vector<CardWrite> writesDuring(const EngineRig& rig, std::uint32_t interrupt) {
  std::vector<CardWrite> out;
  for (const CardWrite& w : rig.writes) {
    if (w.interrupt == interrupt) out.push_back(w);
  }
  return out;
}

// Returns the values in the order they reached the port. Callers clear rig.ports first, or values
// from earlier setup would be included.
std::vector<std::uint8_t> mixControlWrites(const EngineRig& rig) {
  std::vector<std::uint8_t> out;
  for (const PortAccess& a : rig.ports) {
    if (a.port == kMixControlPort) out.push_back(static_cast<std::uint8_t>(a.value));
  }
  return out;
}

// Ticks between consecutive played rows, from the interrupts they came at.
std::vector<long> tickGaps(const EngineRig& rig, std::size_t from) {
  // The result has one entry fewer than the rows from index from on: four rows played and from = 1
  // give two gaps. With fewer than two such rows it is empty.
  std::vector<long> gaps;
  for (std::size_t r = from + 1; r < rig.rows.size(); ++r) {
    // Rounding absorbs a tick that comes an interrupt late. The tick step is rounded down, so 25
    // steps fall just short of a full tick; a gap of 51 interrupts is 2.04 and still counts as 2.
    gaps.push_back(std::lround((rig.rows[r].interrupt - rig.rows[r - 1].interrupt) / kInterruptsPerTick));
  }
  return gaps;
}

// --- SetPosition

struct PositionCase {
  const char* name;
  std::uint16_t order;
  std::uint16_t nextOrder, nextRow;  // the row played after the call
  bool moves;                        // voices stopped, channels reset
};
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }
class SetPositionTo : public ::testing::TestWithParam<PositionCase> {};
TEST_P(SetPositionTo, PlaysFromRowZeroOfTheOrderOrChangesNothing) {
  const PositionCase c = GetParam();
  // Four orders of 8 rows: twelve rows are the 8 of order 0 and rows 0 to 3 of order 1, so an
  // ignored call must be followed by row 4.
  EngineRig rig(orderedSong({0, 1, 2, 1}, 8, 2));
  rig.start(1);
  rig.runRows(12);  // the last played: order 1, row 3
  ASSERT_EQ(rig.rows.back().order, 1);
  ASSERT_EQ(rig.rows.back().row, 3);
  // The expected writes carry this count, which proves that the voices are stopped inside the call
  // and not at a later tick.
  const std::uint32_t now = rig.player.state.interruptCount;
  rig.writes.clear();
  SetPosition(rig.player, c.order);
  // Copied before the song runs on, because the next row adds writes of its own to rig.writes.
  const std::vector<CardWrite> writes = rig.writes;
  rig.runRows(1);
  EXPECT_EQ(rig.rows.back().order, c.nextOrder);
  EXPECT_EQ(rig.rows.back().row, c.nextRow);
  if (c.moves) {
    // For each of the song's two voices, the stop bits go to the voice control (0x00) and then to
    // the volume ramp control (0x0D).
    const std::vector<CardWrite> stops{{now, 0, 0x00, 0x03}, {now, 0, 0x0D, 0x03}, {now, 1, 0x00, 0x03},
                                       {now, 1, 0x0D, 0x03}};
    EXPECT_EQ(writes, stops);
  } else {
    EXPECT_TRUE(writes.empty());
  }
}
// The song length is 4, so orders 0 to 3 are accepted, and FFFFh stands for the order now playing.
// 4 is the first value refused; 300 also lies past the 256 entries an XM order table can hold.
INSTANTIATE_TEST_SUITE_P(Orders, SetPositionTo,
                         ::testing::Values(PositionCase{"FFFFhRestartsTheOrderPlaying", 0xFFFF, 1, 0, true},
                                           PositionCase{"LaterOrder", 2, 2, 0, true},
                                           PositionCase{"FirstOrder", 0, 0, 0, true},
                                           PositionCase{"LastOrder", 3, 3, 0, true},
                                           PositionCase{"SongLengthChangesNothing", 4, 1, 4, false},
                                           PositionCase{"FFFEhChangesNothing", 0xFFFE, 1, 4, false},
                                           PositionCase{"BeyondTheOrderListChangesNothing", 300, 1, 4, false}),
                         testing::ByName{});

TEST(SetPosition, ResetsEveryChannelAndThePatternDelay) {
  XmSong song = orderedSong({0, 1, 2}, 8, 3);
  // Vibrato on channel 0 leaves an effect, a parameter and running state behind, so the reset
  // below has something to clear.
  std::vector<XmRow> cells(8, XmRow{{0, XmCell{kC4, 1, 0, kVibratoFx, 0x44}}, {1, XmCell{kC4, 1}}});
  song.patterns[0] = testing::xmPattern(8, cells, 2);
  EngineRig rig(song);
  rig.start(1);
  rig.runRows(3);
  // A row lasts 3 x 25 = 75 interrupts here, so 30 more end between two row starts, where the
  // row's effects are still at work.
  rig.runInterrupts(30);  // into a later tick of the row
  PlayerState& s = rig.player.state;
  // The song itself has no pattern delay or pattern loop, so these fields are set by hand to
  // values that only a reset can bring back to zero.
  s.patternDelayActive = 1;
  s.patternDelayCount = 3;
  s.patternDelayRow = 2;
  rig.player.channels[0].loopCount = 2;
  rig.player.channels[1].loopJump = 1;
  rig.player.channels[1].level = 40;
  // Guards the test itself: without the vibrato running, finding 0x7F later would prove less.
  ASSERT_EQ(rig.player.channels[0].effect, kVibratoFx);

  SetPosition(rig.player, 2);
  // nextOrder names the order to load after the present one, so it runs one ahead: order 2 is
  // loaded and 3 comes next. Here 3 equals the song length, and the call still stores it as it is.
  EXPECT_EQ(s.nextOrder, 3);
  EXPECT_EQ(s.currentOrder, 2);
  EXPECT_EQ(s.currentRow, 0);
  EXPECT_EQ(s.rowCounter, 0);
  EXPECT_EQ(s.patternDelayActive, 0);
  EXPECT_EQ(s.patternDelayCount, 0);
  EXPECT_EQ(s.patternDelayRow, 0);
  // No interrupt has run since the call, so SetPosition itself must have decoded the row. The
  // buffer packs a note as octave and semitone nibbles: 0x40 is octave 4, semitone 0.
  EXPECT_EQ(rig.player.rowBuffer.cells[0].note, 0x40);  // row 0 of pattern 2, C-4
  for (std::size_t k = 0; k < 2; ++k) {
    const ChannelState& c = rig.player.channels[k];
    // From here on the values match those StartMusic gives a used channel: 0xFF for no instrument,
    // 0x7F for no effect, factor 4096 and period 13696. A plain zero would be a valid instrument
    // index or effect number.
    EXPECT_EQ(c.instrument, 0xFF);
    EXPECT_EQ(c.prevInstrument, 0xFF);
    EXPECT_EQ(c.volume, 0);
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.effect, 0x7F);
    EXPECT_EQ(c.effectParam, 0);
    EXPECT_EQ(c.prevEffect, 0x7F);
    EXPECT_EQ(c.effectMemory, 0);
    EXPECT_EQ(c.rowTick, 0);
    EXPECT_EQ(c.periodFactor, 4096u);
    EXPECT_EQ(c.portaActive, 0);
    EXPECT_EQ(c.period, 13696u);
    // The pattern loop set by hand above must go too, or a count of 2 would carry over into a loop
    // at the new position.
    EXPECT_EQ(c.loopCount, 0);
    EXPECT_EQ(c.loopJump, 0);
  }
  // Speed and tick count are the song's: the new order starts at the next row tick.
  EXPECT_EQ(s.speed, 3);
}

TEST(SetPosition, ABreakLeftByTheRowPlayingNeitherRedirectsNorOffsetsTheSong) {
  XmSong song = orderedSong({0, 1, 2, 1}, 4, 2);
  // Order 0, row 1 breaks to row 3 of the next pattern.
  std::vector<XmRow> cells(4, XmRow{{0, XmCell{kC4, 1}}, {1, XmCell{0, 0, 0x30}}});
  // The first index is the row, the second the channel. The break sits on channel 1, which leaves
  // the notes of channel 0 as they were.
  cells[1][1] = XmCell{0, 0, 0x30, kPatternBreakFx, 0x03};
  song.patterns[0] = testing::xmPattern(4, cells, 2);
  EngineRig rig(song);
  rig.start(1);
  rig.runRows(2);
  // The break has been read but not carried out: it waits for the end of row 1. That is the moment
  // at which a jump could mix with it.
  ASSERT_EQ(rig.player.state.breakPending, 1);
  SetPosition(rig.player, 2);
  rig.runRows(6 + 2);  // all of order 2, then into order 3
  std::vector<std::pair<int, int>> played;
  // The first two entries were played before the jump and are left out.
  for (std::size_t r = 2; r < rig.rows.size(); ++r) played.emplace_back(rig.rows[r].order, rig.rows[r].row);
  // A break that survived would show at once: the list would start at row 3, or jump to order 3
  // before the six rows of pattern 2 were through.
  const std::vector<std::pair<int, int>> expected{{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 0}, {3, 1}};
  EXPECT_EQ(played, expected);
}

// A song-wide loop (S3M's SBx) half run at the old position: its count would
// shorten the next such loop at the new one, and its jump or start row would
// take the song back into rows of the old pattern.
TEST(SetPosition, ForgetsTheSongWideLoopOfTheOldPosition) {
  EngineRig rig(orderedSong({0, 1, 2, 1}, 8, 2));
  rig.start(1);
  rig.runRows(3);
  PlayerState& s = rig.player.state;
  // An XM song has no such loop effect, so the state a half-run loop leaves is written by hand.
  s.globalLoopJump = 1;
  s.globalLoopCount = 2;
  s.globalLoopRow = 5;
  SetPosition(rig.player, 2);
  EXPECT_EQ(s.globalLoopJump, 0);
  EXPECT_EQ(s.globalLoopCount, 0);
  EXPECT_EQ(s.globalLoopRow, 0);
  rig.runRows(2);
  // Two rows were played after the call, so the last entry but one is the first row at the new
  // position.
  EXPECT_EQ(rig.rows[rig.rows.size() - 2].order, 2);
  EXPECT_EQ(rig.rows[rig.rows.size() - 2].row, 0);
  EXPECT_EQ(rig.rows.back().row, 1);
}

// --- tempo and speed

TEST(TempoOverride, SetBpmTakesABpmTheEffectWouldIgnore) {
  EngineRig rig(orderedSong({0}, 16, 1));
  rig.start(1);
  rig.runRows(1);
  // 20 is below 32, where the set-speed effect takes its parameter as a speed; a tempo this low
  // can only come from the call.
  SetBpm(rig.player, 20);
  EXPECT_EQ(GetBpm(rig.player), 20);
  // The override leaves the song's own tempo alone, since RestoreTempo needs it to return to.
  EXPECT_EQ(rig.player.state.songBpm, 125);
  rig.runRows(3);
  // 20 x 64 / 159 = 8 ticks a second at 1250 interrupts: one every 156 or 157.
  for (std::size_t r = 2; r < rig.rows.size(); ++r) {
    const std::uint32_t gap = rig.rows[r].interrupt - rig.rows[r - 1].interrupt;
    EXPECT_TRUE(gap == 156 || gap == 157) << "gap " << gap;
  }
}

TEST(TempoOverride, SetBpmZeroStopsTheTicksUntilRestoreTempo) {
  EngineRig rig(orderedSong({0}, 16, 1));
  rig.start(1);
  rig.runRows(1);
  // Zero differs from 1 and 2, which still give one tick a second: here no tick comes at all,
  // though interrupts go on being counted.
  SetBpm(rig.player, 0);
  // At 125 BPM and speed 1 these would be 20 ticks and as many rows.
  rig.runInterrupts(500);
  EXPECT_EQ(rig.rows.size(), 1u);
  RestoreTempo(rig.player);
  EXPECT_EQ(GetBpm(rig.player), 125);
  rig.runRows(3);
  // Measured from row 1, because the gap before it spans the 500 interrupts without ticks.
  EXPECT_EQ(tickGaps(rig, 1), (std::vector<long>{1, 1}));
  EXPECT_EQ(rig.rows.back().row, 3);
}

// A tempo of 1 or 2 is one tick a second, the slowest the timer gives: the song goes on.
class SetBpmSlowest : public ::testing::TestWithParam<int> {};
TEST_P(SetBpmSlowest, TicksOnceASecond) {
  EngineRig rig(orderedSong({0}, 16, 1));
  rig.start(1);
  rig.runRows(1);
  // The tick rate is bpm x 64 / 159 in whole numbers. For 1 and 2 that is 64 / 159 and 128 / 159,
  // both 0, so the rate has to be raised to 1 for the song to move.
  SetBpm(rig.player, static_cast<std::uint8_t>(GetParam()));
  rig.runInterrupts(3 * 1250);
  // One row was played before the call and three seconds add about three. The range leaves room
  // for a last tick that comes slightly late.
  EXPECT_GE(rig.rows.size(), 3u);
  EXPECT_LE(rig.rows.size(), 4u);
}
INSTANTIATE_TEST_SUITE_P(Tempos, SetBpmSlowest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return "Bpm" + std::to_string(i.param); });

TEST(TempoOverride, SetSpeedLastsUntilTheSongsNextSetSpeedEffect) {
  XmSong song = orderedSong({0}, 16, 6);
  std::vector<XmRow> cells(16, XmRow{{0, XmCell{kC4, 1}}, {1, XmCell{0, 0, 0x30}}});
  // The effect sits in row 3, so rows 0 to 2 run under the override and rows 3 and 4 under the new
  // speed of the song.
  cells[3][1] = XmCell{0, 0, 0x30, kSetSpeedFx, 4};
  song.patterns[0] = testing::xmPattern(16, cells, 2);
  EngineRig rig(song);
  rig.start(1);
  rig.runRows(1);
  SetSpeed(rig.player, 3);
  EXPECT_EQ(GetSpeed(rig.player), 3);
  // The override changes the speed in use but not the song's, so RestoreTempo could still return
  // to 6.
  EXPECT_EQ(rig.player.state.songSpeed, 6);
  rig.runRows(5);
  // The first gap is already 3: the call shortens the row that is playing. The fourth is 4, so the
  // effect counts from its own row on and not from the next.
  EXPECT_EQ(tickGaps(rig, 0), (std::vector<long>{3, 3, 3, 4, 4}));
  EXPECT_EQ(GetSpeed(rig.player), 4);
}

TEST(TempoOverride, RestoreTempoReturnsToTheSongsSpeedAndBpm) {
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.start(1);
  rig.runRows(1);
  SetSpeed(rig.player, 5);
  SetBpm(rig.player, 200);
  // No interrupt runs between the overrides and this call, so even row 0 must keep its normal
  // length, as the first gap checked below shows.
  RestoreTempo(rig.player);
  EXPECT_EQ(GetSpeed(rig.player), 2);
  EXPECT_EQ(GetBpm(rig.player), 125);
  // The step is the tick rate as a share of 2^32 for one interrupt: 125 x 64 / 159 gives 50 ticks
  // a second, and 50 / 1250 x 2^32, rounded down, is 0x0A3D70A3.
  EXPECT_EQ(rig.player.state.tickStep, 0x0A3D70A3u);
  rig.runRows(2);
  EXPECT_EQ(tickGaps(rig, 0), (std::vector<long>{2, 2}));
}

// --- pause

TEST(TogglePause, TwiceReturnsOneThenZeroAndLeavesTheSongWhereItWas) {
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.start(1);
  rig.runRows(3);
  rig.ports.clear();
  const std::uint32_t counted = GetInterruptCount(rig.player);
  EXPECT_EQ(TogglePause(rig.player), 1);
  // Waits by machine time, not by interrupt count: the count stands still while paused, so waiting
  // for it to rise would not end. Unpaused, 250 interrupts would be 10 ticks, or five rows.
  rig.pc.machine.waitUntil(rig.pc.machine.now() + 200'000'000);  // 0.2 s, 250 interrupts
  EXPECT_EQ(GetInterruptCount(rig.player), counted);
  EXPECT_EQ(rig.rows.size(), 3u);
  EXPECT_EQ(GetRow(rig.player), 2);
  ASSERT_EQ(TogglePause(rig.player), 0);
  // Line input off (bit 0) as the card settings hold it; bit 1 cuts the output.
  EXPECT_EQ(mixControlWrites(rig), (std::vector<std::uint8_t>{0x0B, 0x09}));
  rig.runRows(1);
  EXPECT_EQ(rig.rows.back().row, 3);
  EXPECT_EQ(tickGaps(rig, 2), (std::vector<long>{2}));  // paused interrupts are not counted
}

TEST(TogglePause, KeepsTheMixerInputsAsSet) {
  EngineRig rig(orderedSong({0}, 16, 2));
  SetLineIn(rig.player, 1);
  SetMicIn(rig.player, 1);
  // Drops the accesses up to here, so that the list holds the two writes of the pauses alone.
  rig.ports.clear();
  TogglePause(rig.player);
  TogglePause(rig.player);
  // Compared with 0x0B and 0x09 above, bit 0 is clear with the line input on and bit 2 is set with
  // the microphone on. Both stay put while bit 1 switches the output.
  EXPECT_EQ(mixControlWrites(rig), (std::vector<std::uint8_t>{0x0E, 0x0C}));
}

// --- panning and muting

struct PanCase {
  const char* name;
  std::uint8_t panningEnabled;
  std::uint16_t channel;
  bool changes;
};
void PrintTo(const PanCase& c, std::ostream* os) { *os << c.name; }
class SetChannelPanOn : public ::testing::TestWithParam<PanCase> {};
TEST_P(SetChannelPanOn, SetsPanAndTheCardAtOnceOnlyWithPanning) {
  const PanCase c = GetParam();
  EngineRig rig(orderedSong({0}, 16, 2));
  // Set after loading and before the start, so the start and the call under test see the same
  // setting.
  rig.player.song.panningEnabled = c.panningEnabled;
  rig.start(1);
  rig.runRows(1);
  // A full copy, because an ignored channel number has no record of its own: the check must show
  // that no other record was hit instead.
  const ChannelStates before = rig.player.channels;
  rig.writes.clear();
  SetChannelPan(rig.player, c.channel, 0xC7);
  if (c.changes) {
    EXPECT_EQ(rig.player.channels[c.channel].pan, 0xC7);
    EXPECT_EQ(GetChannelPan(rig.player, c.channel), 0xC7);
    const auto voice = static_cast<std::uint8_t>(c.channel);
    // A pan runs from 0 to 255 but the card takes 16 positions, so the upper four bits are sent:
    // 0xC7 gives 0x0C. The stamp is the present count, so the write does not wait for a tick.
    const std::vector<CardWrite> pan{{rig.player.state.interruptCount, voice, 0x0C, 0xC7 >> 4}};
    EXPECT_EQ(rig.writes, pan);
  } else {
    for (std::size_t k = 0; k < kMaxChannels; ++k) {
      EXPECT_EQ(rig.player.channels[k].pan, before[k].pan) << k;
      EXPECT_EQ(rig.player.channels[k].finalPan, before[k].finalPan) << k;
    }
    EXPECT_TRUE(rig.writes.empty());
  }
}
// The bound is the 32 channel records, not the song's two channels: 20 is accepted although the
// song has no such channel, while 32 is the first number refused.
INSTANTIATE_TEST_SUITE_P(Songs, SetChannelPanOn,
                         ::testing::Values(PanCase{"Stereo", 1, 1, true},
                                           PanCase{"StereoUnusedChannelBelow32", 1, 20, true},
                                           PanCase{"MonoChangesNothing", 0, 1, false},
                                           PanCase{"ChannelBeyondTheRecordsIgnored", 1, 32, false},
                                           PanCase{"ChannelFFFFhIgnored", 1, 0xFFFF, false}),
                         testing::ByName{});

TEST(SetSeparation, SpreadsTheStartPanningAgainAndSendsItAtOnce) {
  XmSong song = orderedSong({0}, 16, 2);
  song.channels = 4;
  song.patterns = {testing::xmPattern(16, {{{0, XmCell{kC4, 1}}, {3, XmCell{kC4, 1}}}}, 4)};
  EngineRig rig(song);
  // The codes mean left, centre and right; 0x2F is an explicit position, 15, that the separation
  // does not move.
  rig.player.song.defaultPan = {0, 1, 2, 0x2F};
  rig.start(1);
  rig.writes.clear();
  SetSeparation(rig.player, 18);
  // Separation 18 gives 128 - 18 = 110, 128 and 128 + 18 = 146. The explicit position 15 scales to
  // 15 x 17 = 255.
  const std::uint8_t pans[] = {110, 128, 146, 255};
  // The first three are the pans divided by 16 (110 gives 6, 146 gives 9). The explicit code goes
  // out unchanged, with its upper bits.
  const std::uint8_t cards[] = {6, 8, 9, 0x2F};
  const auto writes = rig.writesTo(0x0C);
  ASSERT_EQ(writes.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(rig.player.channels[k].pan, pans[k]) << k;
    EXPECT_EQ(rig.player.channels[k].finalPan, pans[k]) << k;
    EXPECT_EQ(writes[k].voice, k);
    EXPECT_EQ(writes[k].value, cards[k]) << k;
  }
}

TEST(SetSeparation, MonoSongChangesNothing) {
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.player.song.panningEnabled = 0;
  rig.start(1);
  const std::uint8_t pan = rig.player.channels[0].pan;
  rig.writes.clear();
  // Any separation other than the one in use would move a stereo channel, so an unchanged pan
  // shows that the call was refused.
  SetSeparation(rig.player, -60);
  EXPECT_EQ(rig.player.channels[0].pan, pan);
  EXPECT_TRUE(rig.writes.empty());
}

TEST(SetChannelMute, SilencesTheChannelButKeepsItRunning) {
  XmSong song = orderedSong({0}, 16, 2);
  std::vector<XmRow> cells;
  for (int r = 0; r < 16; ++r) {
    // Channel 0 climbs a semitone with each row, so its note and frequency tell which row it has
    // reached even while it is silent.
    cells.push_back({{0, XmCell{static_cast<std::uint8_t>(kC4 + r), 1}}, {1, XmCell{kC4, 1}}});
  }
  song.patterns[0] = testing::xmPattern(16, cells, 2);
  EngineRig rig(song);
  rig.start(1);
  rig.runRows(1);
  SetChannelMute(rig.player, 0, 1);
  EXPECT_EQ(GetChannelMuted(rig.player, 0), 1);
  EXPECT_EQ(GetChannelMuted(rig.player, 1), 0);
  rig.runRows(2);
  // Six interrupts are well short of the 25 to the next tick, so row 2 is still the one playing.
  rig.runInterrupts(6);
  EXPECT_EQ(GetChannelLevel(rig.player, 0), 0);
  EXPECT_GT(GetChannelLevel(rig.player, 1), 0);
  EXPECT_EQ(GetChannelNote(rig.player, 0), 2);  // D-4 of row 2: the channel still plays its rows
  // D-4 lies two semitones above C-4, whose frequency is 194 here: 194 x 2^(2/12) is about 218.
  // Pitch is still worked out for a muted channel.
  EXPECT_EQ(rig.player.channels[0].frequency, 218);
  const auto volumes = rig.writesTo(0x09, 0);
  ASSERT_FALSE(volumes.empty());
  // Entry 0 is the silent end of the loudness scale and need not be zero, hence the comparison
  // with the table. The last write counts, as earlier ones date from before the mute.
  EXPECT_EQ(volumes.back().value, rig.player.state.scaledVolume[0]);

  SetChannelMute(rig.player, 0, 2);  // any value but 1 makes it audible
  EXPECT_EQ(GetChannelMuted(rig.player, 0), 0);
  rig.runRows(1);
  rig.runInterrupts(6);
  EXPECT_GT(GetChannelLevel(rig.player, 0), 0);
}

TEST(SetChannelMute, ChannelBeyondTheMaskIsIgnored) {
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.start(1);
  // The mask has one bit for each of 32 channels. A shift by 32 or more is undefined in C++ and
  // wraps on x86, where channel 32 would mute channel 0.
  SetChannelMute(rig.player, 32, 1);
  SetChannelMute(rig.player, 0xFFFF, 1);
  EXPECT_EQ(rig.player.state.channelMask, 0xFFFFFFFFu);
  SetChannelMute(rig.player, 31, 1);
  // A set bit means audible, so muting channel 31 clears the top bit and no other.
  EXPECT_EQ(rig.player.state.channelMask, 0x7FFFFFFFu);
}

TEST(SetSampleMuted, MutesTheRecordAndNothingForAnInvalidIndex) {
  EngineRig rig(orderedSong({0}, 16, 2));
  const std::uint32_t record = GetSample(rig.player, 0, 0);
  const std::uint32_t storeEnd = rig.player.loader.instrumentStore.start() + rig.player.loader.instrumentStoreSize;
  // The whole instrument store is copied, since a write through a bad index could land in any
  // record and not just near the first.
  std::vector<std::uint8_t> store;
  for (std::uint32_t a = rig.player.loader.instrumentStore.start(); a < storeEnd; ++a) {
    store.push_back(rig.pc.machine.memory().read8(a));
  }
  // The song has one instrument with one sample, so index 1 is the first one refused in either
  // place.
  SetSampleMuted(rig.player, 0, 1, 1);
  SetSampleMuted(rig.player, 1, 0, 1);
  SetSampleMuted(rig.player, 0xFFFF, 0xFFFF, 1);
  for (std::uint32_t a = rig.player.loader.instrumentStore.start(); a < storeEnd; ++a) {
    ASSERT_EQ(rig.pc.machine.memory().read8(a), store[a - rig.player.loader.instrumentStore.start()]) << a;
  }
  // Done after the comparison, because this call is meant to change the store.
  SetSampleMuted(rig.player, 0, 0, 1);
  EXPECT_EQ(GetSampleMuted(rig.player, 0, 0), 1);
  EXPECT_EQ(rig.pc.machine.memory().read8(record + sample_field::kMuted), 1);
}

// The output pass reads each channel's sample record from memory on every
// tick: a record muted there silences its channel from the next tick on,
// and only that channel.
struct MutedCase {
  const char* name;
  std::uint16_t muteValue;  // 0: left playing
  bool silent;
};
class SampleMutedInMemory : public ::testing::TestWithParam<MutedCase> {};
TEST_P(SampleMutedInMemory, SetsWhatTheOutputPassSends) {
  const MutedCase& c = GetParam();
  XmSong song = orderedSong({0}, 16, 2);
  // Gives channel 1 a sample record of its own. With a shared instrument, muting the record would
  // silence both channels and the last check could not hold.
  song.instruments.push_back(testing::sineInstrument());
  std::vector<XmRow> cells;
  for (int r = 0; r < 16; ++r) cells.push_back({{0, XmCell{kC4, 1}}, {1, XmCell{kC4, 2}}});
  song.patterns[0] = testing::xmPattern(16, cells, 2);
  EngineRig rig(song);
  rig.start(1);
  rig.runRows(1);
  // Cells number instruments from 1 but the calls count from 0: index 0 is the instrument channel
  // 0 plays.
  SetSampleMuted(rig.player, 0, 0, static_cast<std::uint8_t>(c.muteValue));
  // Cleared after the muting, so a volume found below was sent with the record in its new state.
  rig.writes.clear();
  rig.runRows(1);
  rig.runInterrupts(6);
  const auto volumes = rig.writesTo(0x09, 0);
  ASSERT_FALSE(volumes.empty());
  EXPECT_EQ(volumes.back().value == rig.player.state.scaledVolume[0], c.silent);
  EXPECT_EQ(GetChannelLevel(rig.player, 0) == 0, c.silent);
  EXPECT_GT(GetChannelLevel(rig.player, 1), 0);  // the other instrument's channel plays on
}
INSTANTIATE_TEST_SUITE_P(Cases, SampleMutedInMemory,
                         ::testing::Values(MutedCase{"Muted", 1, true}, MutedCase{"LeftPlaying", 0, false}),
                         zv::testing::ByName());

// --- PlaySample

struct PlayCase {
  const char* name;
  bool is16;
  // The XM loop kinds: 0 none, 1 forward, 2 ping-pong.
  std::uint8_t loopType;
  std::uint8_t volume;
  std::int8_t relativeNote;
  std::uint8_t amigaLimits;
  std::uint8_t semitone, octave;
  std::uint16_t frequency;
  // The voice control bits expected at the start: 0x04 for 16-bit data, 0x08 for looping, 0x10 for
  // both directions. Ping-pong in 16 bits is their sum, 0x1C.
  std::uint8_t control;
};
void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }
class PlaySampleOn : public ::testing::TestWithParam<PlayCase> {};
TEST_P(PlaySampleOn, LoadsTheVoiceAndStartsIt) {
  const PlayCase c = GetParam();
  XmSong song = orderedSong({0}, 16, 2);
  testing::XmSample sample = testing::sineSample(c.relativeNote);
  sample.is16 = c.is16;
  sample.loopType = c.loopType;
  sample.volume = c.volume;
  if (c.is16) sample.loopLength *= 2;  // the file counts bytes
  song.instruments[0].samples = {sample};
  EngineRig rig(song);
  ASSERT_EQ(rig.loaded, kLoaded);
  rig.start(1);
  if (c.amigaLimits) SetPeriodLimits(rig.player, 1);
  // The record is read back so that the expected addresses come from where the loader really put
  // the sample.
  const SampleRecord s = readSampleRecord(rig.pc.machine.memory(), GetSample(rig.player, 0, 0));
  ASSERT_EQ(s.sampleWidth, c.is16 ? kWidth16 : kWidth8);
  rig.writes.clear();
  const std::uint32_t now = rig.player.state.interruptCount;
  // Voice 6 lies beyond the song's two channels, so the song's output cannot mix with the writes
  // checked here.
  PlaySample(rig.player, 6, 0, 0, c.semitone, c.octave);

  // 16-bit voices take their addresses in another form, so the expected register halves depend on
  // the width as well as on the address.
  auto high = [&](std::uint32_t a) { return voiceAddressHigh(a, c.is16); };
  auto low = [&](std::uint32_t a) { return voiceAddressLow(a, c.is16); };
  const std::uint32_t start = s.cardAddress, end = s.cardAddress + s.sampleEnd, loop = s.cardAddress + s.loopStart;
  // The order matters: the voice and its ramp are stopped first, then position, end, loop start,
  // volume and frequency are loaded, and the control write that starts it comes last. An earlier
  // start would play with values left from before.
  const std::vector<CardWrite> expected{
      {now, 6, 0x00, 0x03},       {now, 6, 0x0D, 0x03},      {now, 6, 0x0A, high(start)}, {now, 6, 0x0B, low(start)},
      {now, 6, 0x04, high(end)},  {now, 6, 0x05, low(end)},  {now, 6, 0x02, high(loop)},  {now, 6, 0x03, low(loop)},
      {now, 6, 0x09, rig.player.state.scaledVolume[c.volume * 4]},
      {now, 6, 0x01, c.frequency}, {now, 6, 0x00, c.control}};
  EXPECT_EQ(writesDuring(rig, now), expected);
  // The song's channels know nothing of it.
  for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(rig.player.channels[k].voiceCommand, 0);
}
// The frequency is 332528 divided by the period, rounded down: 332528 / 1712 = 194, and an octave
// up 332528 / 856 = 388. Semitone 11 of octave 3 plus a relative note of 1 is C-4 again. Octave
// 200 is held at 9, where C has period 53.
INSTANTIATE_TEST_SUITE_P(
    Samples, PlaySampleOn,
    ::testing::Values(
        // 14 voices: C-4 on an 8363 Hz sample has period 1712, frequency 194.
        PlayCase{"EightBitLoopedC4", false, 1, 64, 0, 0, 0, 4, 194, 0x08},
        PlayCase{"EightBitUnloopedHalfVolume", false, 0, 32, 0, 0, 0, 4, 194, 0x00},
        PlayCase{"SixteenBitPingPongInWordAddresses", true, 2, 48, 0, 0, 0, 4, 194, 0x1C},
        PlayCase{"RelativeNoteAnOctaveUp", false, 1, 64, 12, 0, 0, 4, 388, 0x08},
        PlayCase{"SemitoneCarriesIntoTheOctave", false, 1, 64, 1, 0, 11, 3, 194, 0x08},
        PlayCase{"OctaveClampedToNine", false, 1, 64, 0, 0, 0, 200, 332528 / 53, 0x08},
        // C-1 (period 13696) is below the Amiga's range: its lowest note, period 3424.
        PlayCase{"PeriodKeptInTheLimits", false, 1, 64, 0, 1, 0, 1, 332528 / 3424, 0x08}),
    testing::ByName{});

struct IgnoredPlayCase {
  const char* name;
  std::uint16_t voice, instrument, sample;
};
void PrintTo(const IgnoredPlayCase& c, std::ostream* os) { *os << c.name; }
class PlaySampleIgnores : public ::testing::TestWithParam<IgnoredPlayCase> {};
TEST_P(PlaySampleIgnores, WritesNothing) {
  const IgnoredPlayCase c = GetParam();
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.writes.clear();
  rig.ports.clear();
  PlaySample(rig.player, c.voice, c.instrument, c.sample, 0, 4);
  // Ports are checked rather than register writes, so even selecting a voice before refusing the
  // call would fail.
  EXPECT_TRUE(rig.ports.empty());
}
INSTANTIATE_TEST_SUITE_P(Arguments, PlaySampleIgnores,
                         ::testing::Values(IgnoredPlayCase{"Voice32", 32, 0, 0},
                                           IgnoredPlayCase{"VoiceFFFFh", 0xFFFF, 0, 0},
                                           IgnoredPlayCase{"InstrumentPastTheCount", 6, 1, 0},
                                           IgnoredPlayCase{"InstrumentFFFFh", 6, 0xFFFF, 0},
                                           IgnoredPlayCase{"SampleAtTheCount", 6, 0, 1},
                                           IgnoredPlayCase{"SampleFFFFh", 6, 0, 0xFFFF}),
                         testing::ByName{});

TEST(PlaySample, ASampleWithoutAPlaceInCardMemoryPlaysNothing) {
  EngineRig rig(orderedSong({0}, 16, 2));
  const std::uint32_t record = GetSample(rig.player, 0, 0);
  SampleRecord s = readSampleRecord(rig.pc.machine.memory(), record);
  // 1 MB is the first address past the card's 20-bit range, so the record names no place the card
  // could play from.
  s.cardAddress = 0x100000;
  // Written back because PlaySample takes the record from the machine's memory, not from this
  // local copy.
  writeSampleRecord(rig.pc.machine.memory(), record, s);
  rig.ports.clear();
  PlaySample(rig.player, 6, 0, 0, 0, 4);
  EXPECT_TRUE(rig.ports.empty());
}

TEST(PlaySample, AVolumeBeyond64IsPlayedAt64) {
  EngineRig rig(orderedSong({0}, 16, 2));
  // The start fills scaledVolume, which both the call and the comparison read.
  rig.start(1);
  const std::uint32_t record = GetSample(rig.player, 0, 0);
  SampleRecord s = readSampleRecord(rig.pc.machine.memory(), record);
  s.defaultVolume = 0xFF;
  writeSampleRecord(rig.pc.machine.memory(), record, s);
  rig.writes.clear();
  PlaySample(rig.player, 6, 0, 0, 0, 4);
  const auto volumes = rig.writesTo(0x09, 6);
  ASSERT_EQ(volumes.size(), 1u);
  // A volume is multiplied by 4 to index the scale: 64 gives entry 256, while an unclamped 255
  // would reach for entry 1020.
  EXPECT_EQ(volumes[0].value, rig.player.state.scaledVolume[256]);
}

struct StopCase {
  const char* name;
  std::uint16_t voice;
  bool writes;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
class StopVoiceOn : public ::testing::TestWithParam<StopCase> {};
TEST_P(StopVoiceOn, StopsTheVoiceAndItsRamp) {
  const StopCase c = GetParam();
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.writes.clear();
  StopVoice(rig.player, c.voice);
  const auto v = static_cast<std::uint8_t>(c.voice);
  // The count in both stamps is 0 because no song was started: stopping a voice does not need one.
  const std::vector<CardWrite> stop{{0, v, 0x00, 0x03}, {0, v, 0x0D, 0x03}};
  EXPECT_EQ(rig.writes, c.writes ? stop : std::vector<CardWrite>{});
}
// The limit is the 32 voices, not the channels in the song, so a voice used for a hand-played
// sample can be stopped as well.
INSTANTIATE_TEST_SUITE_P(Voices, StopVoiceOn,
                         ::testing::Values(StopCase{"SongVoice", 1, true}, StopCase{"LastVoice", 31, true},
                                           StopCase{"Voice32Ignored", 32, false}),
                         testing::ByName{});

// --- volumes and limits

struct SetterCase {
  const char* name;
  std::function<void(ModulePlayer&)> set;
  std::function<std::uint32_t(const ModulePlayer&)> get;
  std::uint32_t expected;
};
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }
class Setter : public ::testing::TestWithParam<SetterCase> {};
TEST_P(Setter, KeepsTheValueInItsRange) {
  const SetterCase& c = GetParam();
  EngineRig rig(orderedSong({0}, 16, 2));
  // 40 differs from the usual 64, so a reset that went to full volume instead of the song's own
  // value would be noticed.
  rig.player.song.initialGlobalVolume = 40;
  rig.start(1);
  c.set(rig.player);
  EXPECT_EQ(c.get(rig.player), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Values, Setter,
    ::testing::Values(
        SetterCase{"GlobalVolumeClampedTo64", [](ModulePlayer& p) { SetGlobalVolume(p, 65); }, &GetGlobalVolume, 64},
        SetterCase{"GlobalVolumeInRange", [](ModulePlayer& p) { SetGlobalVolume(p, 17); }, &GetGlobalVolume, 17},
        SetterCase{"MasterVolumeClampedTo64", [](ModulePlayer& p) { SetMasterVolume(p, 0xFFFF); }, &GetMasterVolume,
                   64},
        SetterCase{"ResetGlobalVolumeToTheSongs",
                   [](ModulePlayer& p) {
                     // Moves the volume away from 40 first, or a reset that did nothing would
                     // pass.
                     SetGlobalVolume(p, 3);
                     ResetGlobalVolume(p);
                   },
                   &GetGlobalVolume, 40},
        SetterCase{"AmigaLowestPeriod", [](ModulePlayer& p) { SetPeriodLimits(p, 1); },
                   [](const ModulePlayer& p) { return p.song.maxPeriod; }, 3424},
        SetterCase{"AmigaHighestPitch", [](ModulePlayer& p) { SetPeriodLimits(p, 1); },
                   [](const ModulePlayer& p) { return p.song.minPeriod; }, 453},
        SetterCase{"WideLimitsForAnyOtherValue",
                   [](ModulePlayer& p) {
                     // Narrows the limits first, so the wide ones found afterwards must come from
                     // the second call.
                     SetPeriodLimits(p, 1);
                     SetPeriodLimits(p, 2);
                   },
                   [](const ModulePlayer& p) { return p.song.maxPeriod - p.song.minPeriod; }, 27392 - 4}),
    testing::ByName{});

// --- queries

TEST(Queries, OrderAndPatternDuringTheFirstRowOfOrderFive) {
  // One row to an order at speed 1 makes six rows end in order 5, the only one that plays pattern
  // 2.
  EngineRig rig(orderedSong({0, 1, 0, 1, 0, 2, 0}, 1, 1));
  rig.start(1);
  rig.runRows(6);
  ASSERT_EQ(rig.rows.back().order, 5);
  EXPECT_EQ(GetOrder(rig.player), 5);
  // While order 5 plays, the order to load next is already 6, which holds pattern 0. An answer
  // taken from there would be 0 instead of 2.
  EXPECT_EQ(GetPattern(rig.player), 2);
  EXPECT_EQ(GetRow(rig.player), 0);
  // The argument is an order, not a pattern: order 5 holds pattern 2, with 1 + 2 = 3 rows.
  EXPECT_EQ(GetPatternRows(rig.player, 5), 3);
}

TEST(Queries, PlayTimeCountsWholeSecondsOfInterrupts) {
  EngineRig rig(orderedSong({0}, 16, 2));
  rig.start(1);
  // At 1250 interrupts a second, 2499 are one short of two seconds, and the part second is
  // dropped.
  rig.runInterrupts(2499);
  EXPECT_EQ(GetPlayTime(rig.player), 1);
  rig.runInterrupts(1);
  EXPECT_EQ(GetPlayTime(rig.player), 2);
  EXPECT_EQ(GetInterruptCount(rig.player), 2500u);
}

struct QueryCase {
  const char* name;
  std::function<std::uint32_t(const ModulePlayer&)> query;
  std::uint32_t expected;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
class Query : public ::testing::TestWithParam<QueryCase> {};
// Before any start: nextOrder 0, every channel record zero but the one set here.
TEST_P(Query, GivesADefinedValueForEveryArgument) {
  const QueryCase& c = GetParam();
  // The first order holds pattern 2, so the answer before any row differs from a plain zero.
  // Reading "one before the next order" with nextOrder at 0 would leave the list.
  EngineRig rig(orderedSong({2, 1, 0}, 4, 2));
  // Every record gets the same non-zero volume, so the 0 expected for channel 32 cannot come from
  // reading one of them.
  for (ChannelState& ch : rig.player.channels) ch.volume = 9;
  EXPECT_EQ(c.query(rig.player), c.expected);
}
// The song length is 3, so order 3 is the first refused, and order 0 holds the long pattern with 4
// + 2 = 6 rows. Invalid arguments give 0, whichever index is out of range.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Query,
    ::testing::Values(
        QueryCase{"PatternBeforeTheFirstRowIsTheFirstOrders", &GetPattern, 2},
        QueryCase{"OrderBeforeTheFirstRowIsZero", &GetOrder, 0},
        QueryCase{"PatternRowsOfTheFirstOrder", [](const ModulePlayer& p) { return GetPatternRows(p, 0); }, 6},
        QueryCase{"PatternRowsAtSongLength", [](const ModulePlayer& p) { return GetPatternRows(p, 3); }, 0},
        QueryCase{"PatternRowsPastTheOrderList", [](const ModulePlayer& p) { return GetPatternRows(p, 256); }, 0},
        QueryCase{"PatternRowsFFFFh", [](const ModulePlayer& p) { return GetPatternRows(p, 0xFFFF); }, 0},
        QueryCase{"SampleVolume", [](const ModulePlayer& p) { return GetSampleVolume(p, 0, 0); }, 64},
        QueryCase{"SampleVolumeAtTheSampleCount", [](const ModulePlayer& p) { return GetSampleVolume(p, 0, 1); }, 0},
        QueryCase{"SampleCountOfAnInvalidInstrument", [](const ModulePlayer& p) { return GetSampleCount(p, 1); }, 0},
        QueryCase{"SampleCountOfInstrumentFFFFh", [](const ModulePlayer& p) { return GetSampleCount(p, 0xFFFF); }, 0},
        QueryCase{"ChannelVolume", [](const ModulePlayer& p) { return GetChannelVolume(p, 31); }, 9},
        QueryCase{"ChannelVolumeOfChannel32", [](const ModulePlayer& p) { return GetChannelVolume(p, 32); }, 0},
        QueryCase{"ChannelNoteOfChannelFFFFh", [](const ModulePlayer& p) { return GetChannelNote(p, 0xFFFF); }, 0},
        QueryCase{"ChannelPanOfChannel32", [](const ModulePlayer& p) { return GetChannelPan(p, 32); }, 0},
        QueryCase{"ChannelMutedOfChannel32", [](const ModulePlayer& p) { return GetChannelMuted(p, 32); }, 0}),
    testing::ByName{});

}  // namespace
}  // namespace zv::player
