/*
 * Checks the engine's pitch arithmetic, first as plain functions and then as the steps that store
 * results in a player. Periods come from a factor and a table position, frequencies from a
 * constant over the period, and pitches from a period by the reverse route. Transposing up turns a
 * pattern note into a sounding pitch, and transposing down recovers the note. The player tests
 * build a bare ModulePlayer without loading a song, so each must set the fields its step reads
 * before calling it.
 */
#include "player/engine/pitch.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/engine/player_start.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

struct PeriodCase {
  const char* name;
  std::uint32_t factor;
  unsigned semitone, fine, octave;
  std::uint32_t period;
};
class Period : public ::testing::TestWithParam<PeriodCase> {};
TEST_P(Period, FollowsTheTable) {
  const PeriodCase c = GetParam();
  EXPECT_EQ(periodOf(c.factor, c.semitone, c.fine, c.octave), c.period);
}
// The period is factor x table entry, shifted right by 8 plus the octave: 4096 x 1712 >> 12 = 1712
// in octave 4, and >> 8 = 27392 in octave 0. A fine value of 32 is half a semitone, since 64 make
// a whole one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Period,
    ::testing::Values(PeriodCase{"C4", 4096, 0, 0, 4, 1712}, PeriodCase{"C5", 4096, 0, 0, 5, 856},
                      PeriodCase{"C0", 4096, 0, 0, 0, 27392}, PeriodCase{"Fs4", 4096, 6, 0, 4, 1211},
                      PeriodCase{"FineStep", 4096, 0, 32, 4, 1663},
                      PeriodCase{"DoubleFactorIsOctaveLower", 8192, 0, 0, 4, 3424},
                      // The product wraps at 32 bits, as the arithmetic does.
                      PeriodCase{"ProductWraps", 34254848, 0, 0, 0, (34254848u * 1712u) / 256},
                      // Out of the octave: the last entry; a shift past 31 bits: 0.
                      PeriodCase{"SemitoneBeyondOctave", 4096, 14, 0, 4, 856},
                      PeriodCase{"ShiftBeyondWord", 4096, 0, 0, 40, 0}),
    testing::ByName{});

// The quotient is cut, not rounded: 759819 / 1712 is 443.8 and gives 443. A period of 0 gives the
// upper limit in place of a division by zero.
TEST(Frequency, IsTheConstantOverThePeriodWithinSixteenBits) {
  EXPECT_EQ(frequencyOf(332528, 1712), 194);
  EXPECT_EQ(frequencyOf(332528, 856), 388);
  EXPECT_EQ(frequencyOf(759819, 1712), 443);
  EXPECT_EQ(frequencyOf(332528, 5), 65535);  // 66505: limited to the register
  EXPECT_EQ(frequencyOf(332528, 0), 65535);
  EXPECT_EQ(frequencyOf(0, 1712), 0);
}

// A relative note is split into a semitone from 0 to 11 and a signed octave, so -13 is stored as
// 11 and -2: 11 - 24 = -13.
struct TransposeCase {
  const char* name;
  NotePitch note;
  std::uint8_t relSemitone;
  std::int8_t relOctave;
  NotePitch pitch;
};
class Transpose : public ::testing::TestWithParam<TransposeCase> {};
TEST_P(Transpose, AddsTheRelativeNote) {
  const TransposeCase c = GetParam();
  const NotePitch up = transposeUp(c.note, c.relSemitone, c.relOctave);
  EXPECT_EQ(up.semitone, c.pitch.semitone);
  EXPECT_EQ(up.octave, c.pitch.octave);
}
// Semitones are added first and whole octaves carried: 11 + 1 = 12 becomes semitone 0 and one
// octave more, 3 + 1 + 1 = 5. The octave is then held within 0 to 9. Even semitones out of range
// carry this way: 15 + 15 = 30 is semitone 6 and two octaves.
INSTANTIATE_TEST_SUITE_P(
    Cases, Transpose,
    ::testing::Values(TransposeCase{"None", {0, 4}, 0, 0, {0, 4}},
                      TransposeCase{"PlusThirteenOnB3", {11, 3}, 1, 1, {0, 5}},    // relative note 11h
                      TransposeCase{"MinusThirteen", {0, 4}, 11, -2, {11, 2}},     // relative note EBh
                      TransposeCase{"BelowOctaveZero", {0, 1}, 0, -3, {0, 0}},
                      TransposeCase{"AboveOctaveNine", {5, 8}, 0, 3, {5, 9}},
                      TransposeCase{"CorruptSemitone", {15, 4}, 15, 0, {6, 6}}),
    testing::ByName{});

// Starts from octave 4 so that the result stays within octaves 5 and 6. A result limited to octave
// 0 or 9 has lost its origin and could not be undone.
TEST(Transpose, DownUndoesUp) {
  for (std::uint8_t s = 0; s < 12; ++s) {
    for (std::uint8_t r = 0; r < 12; ++r) {
      const NotePitch up = transposeUp({s, 4}, r, 1);
      const NotePitch back = transposeDown(up, r, 1);
      EXPECT_EQ(back.semitone, s);
      EXPECT_EQ(back.octave, 4);
    }
  }
}

struct PeriodPitchCase {
  const char* name;
  std::uint32_t period, factor;
  NotePitch pitch;
};
class PitchOfPeriod : public ::testing::TestWithParam<PeriodPitchCase> {};
TEST_P(PitchOfPeriod, FindsSemitoneAndOctave) {
  const PeriodPitchCase c = GetParam();
  const NotePitch p = pitchOfPeriod(c.period, c.factor);
  EXPECT_EQ(p.semitone, c.pitch.semitone);
  EXPECT_EQ(p.octave, c.pitch.octave);
}
// The period is scaled by 2^17 / factor and halved until it is at most 1813; the octave is 9 less
// the halvings. 1712 becomes 54784 and takes five, so octave 4. 1814 takes a sixth and lands on
// 907, semitone 11 of octave 3. A factor of 0 cannot be divided by and gives semitone 0, octave 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PitchOfPeriod,
    ::testing::Values(PeriodPitchCase{"C4", 1712, 4096, {0, 4}}, PeriodPitchCase{"C5", 856, 4096, {0, 5}},
                      PeriodPitchCase{"Fs4", 1211, 4096, {6, 4}}, PeriodPitchCase{"B3", 1814, 4096, {11, 3}},
                      PeriodPitchCase{"JustAboveC4", 1813, 4096, {0, 4}},
                      PeriodPitchCase{"HighFactor", 3424, 8192, {0, 4}},
                      // More than nine halvings: the octave stays at 0.
                      PeriodPitchCase{"TooLowForOctaveZero", 27392 * 8, 4096, {0, 0}},
                      PeriodPitchCase{"FactorZero", 1712, 0, {0, 0}}),
    testing::ByName{});

// Period 856 gives C-5 as the sounding pitch. Taking off the relative note of 1 octave and 1
// semitone borrows an octave: 0 - 1 becomes 11, and 5 - 1 - 1 = 3.
TEST(NoteFromPeriod, DerivesPitchAndNoteInAmigaMode) {
  Machine machine;
  DataArea data;
  ModulePlayer player(machine, data);
  player.song.linearFrequencies = 0;
  ChannelState& c = player.channels[0];
  c.period = 856;
  c.periodFactor = 4096;
  c.relSemitone = 1;
  c.relOctave = 1;
  noteFromPeriod(player, 0);
  EXPECT_EQ(c.pitchSemitone, 0);
  EXPECT_EQ(c.pitchOctave, 5);
  EXPECT_EQ(c.noteSemitone, 11);  // B-3 plus 13 semitones is C-5
  EXPECT_EQ(c.noteOctave, 3);
}

TEST(NoteFromPeriod, LeavesThePitchToTheLinearScale) {
  Machine machine;
  DataArea data;
  ModulePlayer player(machine, data);
  player.song.linearFrequencies = 1;
  ChannelState& c = player.channels[0];
  // In Amiga mode this period would give C-5. The pitch set below differs on purpose, so a pitch
  // derived from the period would show up.
  c.period = 856;
  c.pitchSemitone = 3;
  c.pitchOctave = 6;
  noteFromPeriod(player, 0);
  EXPECT_EQ(c.pitchSemitone, 3);
  EXPECT_EQ(c.noteSemitone, 3);
  EXPECT_EQ(c.noteOctave, 6);
}

// The step is ticks / rate as a 32-bit binary fraction, the share of a tick that one interrupt
// adds: 50 / 1000 x 2^32 = 0x0CCCCCCC, cut to a whole number.
struct TickStepCase {
  const char* name;
  std::uint16_t bpm;
  std::uint8_t tempoMode;
  std::uint16_t rate;
  std::uint32_t ticks, step;
};
class TickStep : public ::testing::TestWithParam<TickStepCase> {};
// Checks the two functions separately, then computeTickStep, which must reach the same step from
// the song's tempo mode and the player's interrupt rate. Both are therefore set before the call.
TEST_P(TickStep, FollowsTheTempo) {
  const TickStepCase c = GetParam();
  EXPECT_EQ(ticksPerSecond(c.bpm, c.tempoMode), c.ticks);
  EXPECT_EQ(tickStepFor(c.ticks, c.rate), c.step);
  Machine machine;
  DataArea data;
  ModulePlayer player(machine, data);
  player.song.tempoMode = c.tempoMode;
  player.state.interruptRate = c.rate;
  computeTickStep(player, c.bpm);
  EXPECT_EQ(player.state.tickStep, c.step);
}
// Ticks per second are two fifths of the BPM, and the tempo modes differ in the remainder: BPM 159
// is 63.6, which mode 0 takes as 64 and mode 1 as 63. At 125 and 255 the division is exact and
// both agree.
INSTANTIATE_TEST_SUITE_P(
    Cases, TickStep,
    ::testing::Values(TickStepCase{"Bpm125PcTimer", 125, 0, 1000, 50, 0x0CCCCCCCu},
                      TickStepCase{"Bpm125CardTimer", 125, 0, 1250, 50, 0x0A3D70A3u},
                      TickStepCase{"Bpm125S3m", 125, 1, 1000, 50, 0x0CCCCCCCu},
                      TickStepCase{"Bpm255", 255, 0, 1000, 102, static_cast<std::uint32_t>((102ull << 32) / 1000)},
                      TickStepCase{"Bpm255S3m", 255, 1, 1000, 102, static_cast<std::uint32_t>((102ull << 32) / 1000)},
                      TickStepCase{"Bpm159", 159, 0, 1250, 64, static_cast<std::uint32_t>((64ull << 32) / 1250)},
                      TickStepCase{"Bpm159S3m", 159, 1, 1250, 63, static_cast<std::uint32_t>((63ull << 32) / 1250)},
                      TickStepCase{"Bpm82", 82, 0, 1000, 33, static_cast<std::uint32_t>((33ull << 32) / 1000)},
                      TickStepCase{"Bpm82S3m", 82, 1, 1000, 32, static_cast<std::uint32_t>((32ull << 32) / 1000)},
                      // The division alone gives BPM 1 and 2 no ticks: one a second, as BPM 3.
                      TickStepCase{"Bpm1", 1, 0, 1250, 1, static_cast<std::uint32_t>((1ull << 32) / 1250)},
                      TickStepCase{"Bpm2S3m", 2, 1, 1000, 1, static_cast<std::uint32_t>((1ull << 32) / 1000)},
                      TickStepCase{"Bpm3", 3, 0, 1000, 1, static_cast<std::uint32_t>((1ull << 32) / 1000)},
                      TickStepCase{"Bpm0StopsTheTicks", 0, 0, 1250, 0, 0},
                      // Beyond what a BPM byte gives: one tick on every interrupt at most.
                      TickStepCase{"RateAboveInterrupts", 60000, 1, 1000, 24000, 0xFFFFFFFFu}),
    testing::ByName{});

}  // namespace
}  // namespace zv::player
