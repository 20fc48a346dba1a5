// The effects that restart, cut or move a channel's sound: multi retrigger,
// note cut and note delay (effects_retrigger.cpp), sample offset and the
// envelope position (effects_position.cpp). Channel 0's volume and voice
// restarts are followed tick by tick.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "effect_ticks.h"
#include "engine_rig.h"
#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/card/gf1_register_access.h"
#include "player/engine/effect_dispatch.h"
#include "player/engine/voice_update.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::TickView;
using testing::XmCell;
using testing::XmInstrument;
using testing::XmRow;
using testing::XmSample;

// XM effect letters and columns.
constexpr std::uint8_t kSampleOffsetFx = 0x09, kE = 0x0E, kL = 0x15, kR = 0x1B;
constexpr std::uint8_t kC4 = 49, kC5 = 61, kKeyOffNote = 97;
constexpr std::uint8_t setVolume(std::uint8_t v) { return static_cast<std::uint8_t>(0x10 + v); }

testing::XmSong channelZeroSong(const std::vector<XmCell>& cells, std::uint16_t speed) {
  std::vector<XmRow> rows;
  for (const XmCell& c : cells) rows.push_back({{0, c}});
  return testing::oneSong(testing::xmPattern(16, rows, 1), 1, speed, 125);
}

// The ticks from the song's first row tick on.
std::vector<TickView> ticksOf(EngineRig& rig, std::size_t n) {
  std::vector<TickView> t{testing::runToFirstRow(rig)};
  const std::vector<TickView> rest = testing::runTicks(rig, n - 1);
  t.insert(t.end(), rest.begin(), rest.end());
  return t;
}

// 'x' on each tick that starts the voice, '-' where the voice is loaded but
// left stopped, '.' elsewhere.
std::string starts(const std::vector<TickView>& ticks) {
  std::string s;
  for (const TickView& t : ticks) s += t.channel.voiceCommand == 2 ? 'x' : t.channel.voiceCommand == 1 ? '-' : '.';
  return s;
}
std::vector<int> volumes(const std::vector<TickView>& ticks) {
  std::vector<int> v;
  for (const TickView& t : ticks) v.push_back(t.channel.volume);
  return v;
}

struct TickCase {
  const char* name;
  std::vector<XmCell> rows;  // channel 0, from row 0
  std::uint16_t speed;
  std::vector<int> volumes;  // channel 0's volume as each tick leaves it
  const char* starts;
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class TickByTick : public ::testing::TestWithParam<TickCase> {};
TEST_P(TickByTick, VolumeAndVoiceStarts) {
  const TickCase& c = GetParam();
  EngineRig rig(channelZeroSong(c.rows, c.speed));
  rig.start(1);
  const std::vector<TickView> ticks = ticksOf(rig, c.volumes.size());
  EXPECT_EQ(volumes(ticks), c.volumes);
  EXPECT_EQ(starts(ticks), c.starts);
}

XmCell retrig(std::uint8_t param, std::uint8_t note = 0, std::uint8_t volume = 0) {
  return {note, static_cast<std::uint8_t>(note ? 1 : 0), volume, kR, param};
}
XmCell extended(std::uint8_t param, std::uint8_t note = 0, std::uint8_t volume = 0) {
  return {note, static_cast<std::uint8_t>(note ? 1 : 0), volume, kE, param};
}

INSTANTIATE_TEST_SUITE_P(
    Retrigger, TickByTick,
    ::testing::Values(
        // Interval 0 acts as 1: a restart on every later tick.
        TickCase{"IntervalZeroRestartsEveryTick", {retrig(0x10, kC4, setVolume(32))}, 4, {32, 31, 30, 29}, "xxxx"},
        // R83: every third tick, volume unchanged.
        TickCase{"R83EveryThirdTick", {retrig(0x83, kC4, setVolume(32))}, 7, {32, 32, 32, 32, 32, 32, 32},
                 "x..x..x"},
        // Carried over rows the row tick counts as well: still every third tick.
        // Row 2's R00 takes the memory (13h).
        TickCase{"ContinuesAcrossRows",
                 {retrig(0x13, kC4, setVolume(32)), retrig(0x13), retrig(0x00), retrig(0x13)},
                 2, {32, 32, 32, 31, 31, 31, 30, 30}, "x..x..x."},
        // A row between without the effect starts the count afresh.
        // A row between without the effect starts the count afresh: row 0's
        // count of 1 is lost, and the restart comes on row 3's tick 1.
        TickCase{"CountRestartsAfterAnotherEffect",
                 {retrig(0x13, kC4, setVolume(32)), {}, retrig(0x13), retrig(0x13)},
                 2, {32, 32, 32, 32, 32, 32, 32, 31}, "x......x"}),
    testing::ByName{});

INSTANTIATE_TEST_SUITE_P(
    NoteCut, TickByTick,
    ::testing::Values(TickCase{"EC0CutsNothing", {extended(0xC0, kC4)}, 6, {64, 64, 64, 64, 64, 64, 64}, "x......"},
                      // From tick 3 on; the next row, without a volume, stays silent.
                      TickCase{"EC3CutsFromTickThree", {extended(0xC3, kC4)}, 6, {64, 64, 64, 0, 0, 0, 0, 0},
                               "x......."},
                      TickCase{"CutBeyondTheRowDoesNothing", {extended(0xC5, kC4)}, 4, {64, 64, 64, 64, 64}, "x...."}),
    testing::ByName{});

INSTANTIATE_TEST_SUITE_P(
    NoteDelay, TickByTick,
    ::testing::Values(
        // The note and its instrument's volume wait for tick 2; the next row cuts it on its tick 2.
        TickCase{"DelayedNoteThenACut", {extended(0xD2, kC4), extended(0xC2)}, 4, {0, 0, 64, 64, 64, 64, 0, 0},
                 "..x....."},
        TickCase{"DelayedNoteTakesItsVolumeByte", {extended(0xD2, kC4, setVolume(32))}, 3, {0, 0, 32, 32}, "..x."},
        TickCase{"ED0DelaysByOneTick", {extended(0xD0, kC4)}, 3, {0, 64, 64}, ".x."},
        // ED4 at speed 3 never comes: the note and its instrument's volume are lost.
        TickCase{"DelayBeyondTheRowNeverStarts",
                 {{kC4, 1, setVolume(20)}, extended(0xD4, kC4), {}},
                 3, {20, 20, 20, 20, 20, 20, 20}, "x......"},
        // A key-off would silence at once (no volume envelope).
        TickCase{"DelayedKeyOffDoesNothing",
                 {{kC4, 1}, {kKeyOffNote, 0, 0, kE, 0xD1}},
                 3, {64, 64, 64, 64, 64, 64, 64}, "x......"}),
    testing::ByName{});

struct VolumeStepCase {
  const char* name;
  std::uint8_t x;
  std::uint8_t before, after;
};
void PrintTo(const VolumeStepCase& c, std::ostream* os) { *os << c.name; }
class RetriggerVolume : public ::testing::TestWithParam<VolumeStepCase> {};
TEST_P(RetriggerVolume, ChangesAtEachRestart) {
  const VolumeStepCase c = GetParam();
  EngineRig rig(channelZeroSong({retrig(static_cast<std::uint8_t>(c.x << 4 | 1), kC4, setVolume(c.before))}, 2));
  rig.start(1);
  const std::vector<TickView> ticks = ticksOf(rig, 2);
  EXPECT_EQ(ticks[0].channel.volume, c.before);
  EXPECT_EQ(ticks[1].channel.volume, c.after);
  EXPECT_EQ(ticks[1].channel.baseVolume, c.after);
  EXPECT_EQ(ticks[1].channel.voiceCommand, 2);
}
INSTANTIATE_TEST_SUITE_P(
    Table, RetriggerVolume,
    ::testing::Values(VolumeStepCase{"X0Unchanged", 0x0, 32, 32}, VolumeStepCase{"X1Minus1", 0x1, 32, 31},
                      VolumeStepCase{"X2Minus2", 0x2, 32, 30}, VolumeStepCase{"X3Minus4", 0x3, 32, 28},
                      VolumeStepCase{"X4Minus8", 0x4, 32, 24}, VolumeStepCase{"X5Minus16", 0x5, 32, 16},
                      VolumeStepCase{"X5NotBelowZero", 0x5, 10, 0}, VolumeStepCase{"X6TwoThirds", 0x6, 32, 21},
                      VolumeStepCase{"X6TwoThirdsOf64", 0x6, 64, 42}, VolumeStepCase{"X7Half", 0x7, 33, 16},
                      VolumeStepCase{"X8Unchanged", 0x8, 32, 32}, VolumeStepCase{"X9Plus1", 0x9, 32, 33},
                      VolumeStepCase{"XAPlus2", 0xA, 32, 34}, VolumeStepCase{"XBPlus4", 0xB, 32, 36},
                      VolumeStepCase{"XCPlus8", 0xC, 32, 40}, VolumeStepCase{"XDPlus16", 0xD, 32, 48},
                      VolumeStepCase{"XDNotAbove64", 0xD, 50, 64}, VolumeStepCase{"XEThreeHalves", 0xE, 33, 49},
                      VolumeStepCase{"XENotAbove64", 0xE, 50, 64}, VolumeStepCase{"XFDouble", 0xF, 20, 40},
                      VolumeStepCase{"XFNotAbove64", 0xF, 40, 64}),
    testing::ByName{});

TEST(Retrigger, ZeroTakesTheMemoryWithoutStoringIt) {
  EngineRig rig(channelZeroSong({retrig(0x12, kC4, setVolume(32)), retrig(0x00)}, 2));
  rig.start(1);
  const std::vector<TickView> ticks = ticksOf(rig, 4);
  EXPECT_EQ(ticks[2].channel.effectMemory, 0x12);
  EXPECT_EQ(ticks[3].channel.effectParam, 0);
  // Counted on through row 1's row tick, which restarts with x = 1.
  EXPECT_EQ(ticks[2].channel.volume, 31);
  EXPECT_EQ(starts(ticks), "x.x.");
}

TEST(NoteDelay, StartsTheNoteWithItsOwnPitchAndPhases) {
  EngineRig rig(channelZeroSong({{kC4, 1}, extended(0xD1, kC5)}, 3));
  rig.start(1);
  const std::vector<TickView> ticks = ticksOf(rig, 5);
  const ChannelState& before = ticks[3].channel;  // row 1's row tick: still C-4
  const ChannelState& after = ticks[4].channel;
  EXPECT_EQ(before.period, 1712u);
  EXPECT_EQ(after.period, 856u);
  EXPECT_EQ(after.frequency, rig.player.state.frequencyConstant / 856);
  EXPECT_EQ(after.pitchOctave, 5);
  EXPECT_EQ(after.noteOctave, 5);
  EXPECT_EQ(after.rowNote, kNoNote);
  EXPECT_EQ(after.vibratoPhase, 128);
  EXPECT_EQ(after.tremoloPhase, 128);
  EXPECT_EQ(after.noteStarted, 1);
  EXPECT_EQ(after.portaTarget, before.portaTarget);  // the delayed start leaves it
}

// The loader's MOD form sets bit 7: the row's instrument volume acts at once.
TEST(NoteDelay, WithBitSevenTakesTheInstrumentVolumeOnTheRowTick) {
  EngineRig rig(channelZeroSong({{kC4, 1, setVolume(20)}, extended(0xD2, kC4)}, 3));
  testing::patchEffectParam(rig, 0, 1, 0, 0x82);
  rig.start(1);
  const std::vector<TickView> ticks = ticksOf(rig, 6);
  EXPECT_EQ(volumes(ticks), (std::vector<int>{20, 20, 20, 64, 64, 64}));
  EXPECT_EQ(starts(ticks), "x....x");
}

// --- sample offset

XmSample longSample(bool is16) {
  XmSample s;
  s.values.assign(1024, 0);
  for (std::size_t i = 0; i < s.values.size(); ++i) s.values[i] = static_cast<std::int32_t>(i % 64) - 32;
  s.is16 = is16;
  return s;
}

struct OffsetCase {
  const char* name;
  bool is16;
  std::uint8_t silences;  // offsetPastEndSilences: 1 MOD and XM, 0 S3M
  std::vector<XmCell> rows;
  std::uint16_t offset;   // sampleOffset on the last row's row tick
  char start;             // as in starts()
  std::uint8_t param;     // effectParam then
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

XmCell offset(std::uint8_t param, std::uint8_t note = kC4) {
  return {note, static_cast<std::uint8_t>(note ? 1 : 0), 0, kSampleOffsetFx, param};
}

class SampleOffset : public ::testing::TestWithParam<OffsetCase> {};
TEST_P(SampleOffset, OnTheRowTick) {
  const OffsetCase& c = GetParam();
  testing::XmSong song = channelZeroSong(c.rows, 2);
  song.instruments[0].samples = {longSample(c.is16)};
  EngineRig rig(song);
  rig.player.song.offsetPastEndSilences = c.silences;
  rig.start(1);
  const std::vector<TickView> ticks = ticksOf(rig, 2 * c.rows.size() - 1);
  const ChannelState& row = ticks.back().channel;
  EXPECT_EQ(row.sampleOffset, c.offset);
  EXPECT_EQ(starts({ticks.back()}), std::string(1, c.start));
  EXPECT_EQ(row.effectParam, c.param);
}
INSTANTIATE_TEST_SUITE_P(
    Offsets, SampleOffset,
    ::testing::Values(OffsetCase{"InsideTheSample", false, 1, {offset(0x02)}, 512, 'x', 0x02},
                      OffsetCase{"LastPageInside", false, 1, {offset(0x03)}, 768, 'x', 0x03},
                      // No note on the row: nothing at all, not even the memory.
                      OffsetCase{"WithoutNoteNothing", false, 1, {offset(0x02), offset(0x00, 0)}, 0, '.', 0x00},
                      OffsetCase{"ZeroTakesTheMemory", false, 1, {offset(0x02), offset(0x00)}, 512, 'x', 0x02},
                      OffsetCase{"PastTheEndSilencesModAndXm", false, 1, {offset(0x04)}, 0, '-', 0x04},
                      OffsetCase{"PastTheEndPlaysFromTheStartInS3m", false, 0, {offset(0x04)}, 0, 'x', 0x04},
                      // A 16-bit sample's end is counted in values, half its bytes.
                      OffsetCase{"SixteenBitInside", true, 1, {offset(0x03)}, 768, 'x', 0x03},
                      OffsetCase{"SixteenBitPastItsValues", true, 1, {offset(0x04)}, 0, '-', 0x04}),
    testing::ByName{});

TEST(SampleOffset, TheVoiceStartsThatFarIn) {
  testing::XmSong song = channelZeroSong({offset(0x02)}, 2);
  song.instruments[0].samples = {longSample(false)};
  EngineRig rig(song);
  rig.start(1);
  const TickView row = testing::runToFirstRow(rig);
  rig.runInterrupts(6);  // the card passes
  const std::uint32_t at = row.channel.voiceStart + 512;
  std::vector<std::uint16_t> current;
  for (const testing::CardWrite& w : rig.writes) {
    const bool address = w.reg == gf1reg::kCurrentHigh || w.reg == gf1reg::kCurrentHigh + 1;
    if (w.voice == 0 && address) current.push_back(w.value);
  }
  ASSERT_GE(current.size(), 2u);
  EXPECT_EQ(current[current.size() - 2], voiceAddressHigh(at));
  EXPECT_EQ(current.back(), voiceAddressLow(at));
}

// A pattern delay repeats a row whose sample offset came with a note: on the
// repeat the offset alone moves the playing voice back to it, without a
// restart, and the stop pass fades the voice out before the move as it does
// before a restart.
TEST(SampleOffset, ARepeatedRowFadesTheVoiceBeforeItMoves) {
  const std::vector<XmRow> rows = {{{0, offset(0x02)}, {1, XmCell{0, 0, 0, kE, 0xE1}}}};
  testing::XmSong song = testing::oneSong(testing::xmPattern(16, rows, 2), 2, 2, 125);
  song.instruments[0].samples = {longSample(false)};
  EngineRig rig(song);
  ASSERT_EQ(rig.loaded, 0);
  rig.start(1);
  rig.runRows(3);
  ASSERT_EQ(testing::playedRows(rig), "0:0 0:0 0:1");
  const std::uint32_t repeat = rig.rows[1].interrupt;
  std::vector<testing::CardWrite> stop, output;
  for (const testing::CardWrite& w : rig.writes) {
    if (w.voice != 0 || w.reg >= 0x40) continue;  // the timer's acknowledge is no voice's
    if (w.interrupt == repeat + 4) stop.push_back(w);
    if (w.interrupt == repeat + 5) output.push_back(w);
  }
  const auto& scaled = rig.player.state.scaledVolume;
  const std::uint16_t playing = scaled[rig.player.channels[0].finalVolume];
  ASSERT_GT(rig.player.channels[0].finalVolume, 0);
  const std::vector<testing::CardWrite> fade{{repeat + 4, 0, 0x0D, 0x03},
                                             {repeat + 4, 0, 0x07, scaled[0]},
                                             {repeat + 4, 0, 0x08, playing},
                                             {repeat + 4, 0, 0x0D, 0x40}};
  EXPECT_EQ(stop, fade);
  const std::uint32_t at = rig.player.channels[0].voiceStart + 512;
  const std::vector<testing::CardWrite> move{{repeat + 5, 0, 0x0A, voiceAddressHigh(at)},
                                             {repeat + 5, 0, 0x0B, voiceAddressLow(at)},
                                             {repeat + 5, 0, 0x0D, 0x03},
                                             {repeat + 5, 0, 0x07, scaled[0]},
                                             {repeat + 5, 0, 0x08, playing},
                                             {repeat + 5, 0, 0x0D, 0x00}};
  EXPECT_EQ(output, move);
}

// --- envelope position

struct EnvelopeCase {
  const char* name;
  std::uint8_t param;
  std::uint16_t volPos;
  std::uint8_t volPoint;
  std::uint16_t panPos;
  std::uint8_t panPoint;
};
void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

testing::XmSong envelopeSong(std::uint8_t param, std::uint8_t volType) {
  testing::XmSong song = channelZeroSong({{kC4, 1}, {0, 0, 0, kL, param}}, 2);
  XmInstrument& ins = song.instruments[0];
  ins.volPoints = {{0, 64}, {10, 32}, {20, 0}};
  ins.panPoints = {{0, 32}, {4, 0}};
  ins.volType = volType;
  ins.panType = 0;
  return song;
}

class EnvelopePosition : public ::testing::TestWithParam<EnvelopeCase> {};
TEST_P(EnvelopePosition, MovesBothEnvelopesEvenWhenOff) {
  const EnvelopeCase& c = GetParam();
  EngineRig rig(envelopeSong(c.param, 0));
  rig.start(1);
  const ChannelState ch = ticksOf(rig, 3).back().channel;
  EXPECT_EQ(ch.volEnv.pos, c.volPos);
  EXPECT_EQ(ch.volEnv.point, c.volPoint);
  EXPECT_EQ(ch.panEnv.pos, c.panPos);
  EXPECT_EQ(ch.panEnv.point, c.panPoint);
}
INSTANTIATE_TEST_SUITE_P(Positions, EnvelopePosition,
                         ::testing::Values(EnvelopeCase{"BeforeTheSecondPoint", 2, 2, 0, 2, 0},
                                           EnvelopeCase{"OnAPoint", 10, 10, 1, 3, 0},
                                           EnvelopeCase{"BetweenPoints", 15, 15, 1, 3, 0},
                                           // At or beyond the last point: one tick before it.
                                           EnvelopeCase{"OnTheLastPoint", 20, 19, 1, 3, 0},
                                           EnvelopeCase{"BeyondTheLastPoint", 0xFF, 19, 1, 3, 0}),
                         testing::ByName{});

TEST(EnvelopePosition, BeyondTheLastPointReachesItWithTheSameTick) {
  EngineRig rig(envelopeSong(0x40, kEnvelopeOn));
  rig.start(1);
  const ChannelState ch = ticksOf(rig, 3).back().channel;
  // Set to 19 on the row tick, the voice update steps it onto the last point.
  EXPECT_EQ(ch.volEnv.point, 2);
  EXPECT_EQ(ch.volEnv.value, 0);
}

// Point counts no loader makes (the state may hold anything): the position
// and the point stay inside the 12 points.
struct PointCountCase {
  const char* name;
  std::uint8_t points;
  std::uint8_t param;
  std::uint16_t pos;
  std::uint8_t point;
};
void PrintTo(const PointCountCase& c, std::ostream* os) { *os << c.name; }
class EnvelopePointCount : public ::testing::TestWithParam<PointCountCase> {};
TEST_P(EnvelopePointCount, StaysInsideThePoints) {
  const PointCountCase c = GetParam();
  Machine machine;
  DataArea data;
  ModulePlayer player{machine, data};
  ChannelState& ch = player.channels[0];
  ch.volEnv.shape.points = ch.panEnv.shape.points = c.points;
  for (std::size_t i = 0; i < kMaxEnvelopePoints; ++i) {
    ch.volEnv.shape.x[i] = ch.panEnv.shape.x[i] = static_cast<std::uint16_t>(7 + 10 * i);
  }
  rowTickEffect(player, 0, fx::kSetEnvelopePosition, c.param);
  EXPECT_EQ(ch.volEnv.pos, c.pos);
  EXPECT_EQ(ch.volEnv.point, c.point);
  EXPECT_EQ(ch.panEnv.pos, c.pos);
  EXPECT_EQ(ch.panEnv.point, c.point);
}
INSTANTIATE_TEST_SUITE_P(Counts, EnvelopePointCount,
                         ::testing::Values(PointCountCase{"NoPoints", 0, 50, 7, 0},
                                           PointCountCase{"OnePoint", 1, 50, 7, 0},
                                           PointCountCase{"OnePointBeforeIt", 1, 3, 7, 0},
                                           PointCountCase{"TwoPointsBeyond", 2, 50, 16, 0},
                                           PointCountCase{"BeforeTheFirstPoint", 3, 2, 2, 0},
                                           // Counts above 12 use the 12 points there are.
                                           PointCountCase{"ThirteenPoints", 13, 255, 116, 10},
                                           PointCountCase{"CountFF", 0xFF, 100, 100, 9}),
                         testing::ByName{});

TEST(EnvelopePointCount, AllPointsAtZero) {
  Machine machine;
  DataArea data;
  ModulePlayer player{machine, data};
  ChannelState& ch = player.channels[0];
  ch.volEnv.shape.points = 3;
  rowTickEffect(player, 0, fx::kSetEnvelopePosition, 5);
  EXPECT_EQ(ch.volEnv.pos, 0);  // not one tick before position 0
  EXPECT_EQ(ch.volEnv.point, 1);
}

}  // namespace
}  // namespace zv::player
