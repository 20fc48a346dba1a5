// Notes on the card: the frequency values the note step computes, as written
// to the card's frequency register and as heard in the card's output.
#include <gtest/gtest.h>

#include "case_name.h"
#include "engine_rig.h"
#include "platform/gf1/gf1_synth.h"
#include "player/card/gf1_register_access.h"
#include "player/engine/note_step.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;
using testing::XmRow;
using testing::XmSong;

// The note is numbered from 1 as in the XM pattern, so 49 is C-4 and 61 is C-5. The period and
// frequency are the values expected after the relative note has been added.
struct NoteCase {
  const char* name;
  std::uint8_t xmNote;
  std::int8_t relativeNote;
  std::uint16_t channels;
  std::uint16_t linear;  // XM flags bit 0
  std::uint32_t period;
  std::uint16_t frequency;
};

// Needs at least two channels, since the first cell takes channel 0 and the second the last
// channel.
XmSong noteSong(const NoteCase& c) {
  XmSong s = testing::oneSong(
      testing::xmPattern(4, {{{0, XmCell{c.xmNote, 1}}, {c.channels - 1, XmCell{0, 0, 0x30}}}}, c.channels),
      c.channels, 3);
  s.flags = c.linear;
  // Replaces the song's instrument list with one sine instrument, whose relative note carries the
  // transposition under test.
  s.instruments = {testing::sineInstrument(c.relativeNote)};
  return s;
}

class NoteFrequency : public ::testing::TestWithParam<NoteCase> {};
// Follows one value through two stages: the row step leaves period, frequency and a voice command
// in the channel, and the register write comes five interrupts later. The test therefore looks at
// the channel first and at the recorded writes afterwards.
TEST_P(NoteFrequency, ReachesTheCardsFrequencyRegister) {
  const NoteCase c = GetParam();
  EngineRig rig(noteSong(c));
  ASSERT_EQ(rig.loaded, kLoaded);
  rig.start(1);
  rig.runRows(1);
  EXPECT_EQ(rig.player.channels[0].period, c.period);
  EXPECT_EQ(rig.player.channels[0].frequency, c.frequency);
  EXPECT_EQ(rig.player.channels[0].voiceCommand, 2);
  rig.runInterrupts(5);
  const auto written = rig.writesTo(0x01, 0);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.front().value, c.frequency);
  // Pins the delay as well as the value: the first write to the frequency register must fall
  // exactly five interrupts after the row's own.
  EXPECT_EQ(written.front().interrupt, rig.rows[0].interrupt + 5);
  EXPECT_EQ(rig.player.channels[0].lastFrequency, c.frequency);
}
// With two channels the frequency is 332528 / period, so C-4 gives 332528 / 1712 = 194. With 32
// channels the same period needs 443, because the card's output rate drops as more voices are
// active. Note 48 plus 13 is 61, so it must match the C5 case exactly.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteFrequency,
    ::testing::Values(NoteCase{"C4", 49, 0, 2, 1, 1712, 194}, NoteCase{"C4Amiga", 49, 0, 2, 0, 1712, 194},
                      NoteCase{"C5", 61, 0, 2, 1, 856, 388}, NoteCase{"A4", 58, 0, 2, 1, 1018, 326},
                      NoteCase{"B3PlusThirteenIsC5", 48, 13, 2, 1, 856, 388},
                      NoteCase{"C4MinusTwelveIsC3", 49, -12, 2, 1, 3424, 97},
                      NoteCase{"ThirtyTwoVoicesC4", 49, 0, 32, 1, 1712, 443},
                      // B-7 four octaves up: clamped to B-9.
                      NoteCase{"ClampedToOctaveNine", 96, 48, 2, 1, 28, 11876}),
    testing::ByName{});

// Rising zero crossings per second in the left output.
double measuredHz(const std::vector<std::int16_t>& frames, double rate) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  // The samples are interleaved, left first, so a step of 2 stays in the left channel and i / 2 is
  // the frame number. Starting at 2 gives the first comparison a predecessor.
  for (std::size_t i = 2; i < frames.size(); i += 2) {
    if (frames[i - 2] < 0 && frames[i] >= 0) {
      if (crossings == 0) first = i / 2;
      last = i / 2;
      ++crossings;
    }
  }
  // A number of crossings encloses one cycle fewer. Crossings at frames 100, 438 and 776 at 44100
  // Hz give 2 x 44100 / 676 = 130.5 Hz. Fewer than two enclose no cycle and return 0, which also
  // avoids dividing by zero.
  return crossings > 1 ? (crossings - 1) * rate / static_cast<double>(last - first) : 0;
}

class NoteSound : public ::testing::TestWithParam<NoteCase> {};
TEST_P(NoteSound, PlaysAtTheFrequencyOfItsValue) {
  const NoteCase c = GetParam();
  EngineRig rig(noteSong(c));
  rig.start(1);
  rig.runRows(1);
  rig.runInterrupts(30);  // the voice has started and ramped up
  std::vector<std::int16_t> frames;
  // Takes out what the card has produced so far and discards it, so that the start and ramp stay
  // out of the 400 ms measured next.
  rig.pc.gf1.synth().drain(frames);
  frames.clear();
  rig.pc.machine.delayMs(400);
  rig.pc.gf1.synth().drain(frames);
  // The card's output rate is shared among at least 14 voices: 617400 / 14 = 44100 Hz for two
  // channels, 617400 / 32 = 19293.75 Hz for 32.
  const double rate = 617400.0 / std::max<int>(14, c.channels);
  // Asks for at least 0.3 s of the 0.4 s, times 2 for stereo, so the count below spans dozens of
  // cycles.
  ASSERT_GT(frames.size(), 0.3 * rate * 2);
  // The card steps value / 1024 sample values per output sample; the sample
  // holds one cycle in 64 values.
  const double expected = rate * c.frequency / 1024.0 / testing::kSineCycle;
  EXPECT_NEAR(measuredHz(frames, rate), expected, expected * 0.01);
}
// Both C-4 cases come to about 130.5 Hz, 44100 x 194 / 65536 and 19293.75 x 443 / 65536, although
// their register values differ.
INSTANTIATE_TEST_SUITE_P(Notes, NoteSound,
                         ::testing::Values(NoteCase{"C4", 49, 0, 2, 1, 1712, 194},
                                           NoteCase{"C5", 61, 0, 2, 1, 856, 388},
                                           NoteCase{"ThirtyTwoVoicesC4", 49, 0, 32, 1, 1712, 443}),
                         testing::ByName{});

// --- the note step's choices

XmSong stepSong(const std::vector<XmRow>& rows) {
  // At speed 1 a row lasts a single tick. The volume of 40 lets a test recognise a volume reloaded
  // from the sample.
  XmSong s = testing::oneSong(testing::xmPattern(8, rows, 2), 2, 1);
  s.instruments[0].samples[0].volume = 40;
  return s;
}

TEST(NoteStep, InstrumentWithoutNoteResetsButStartsNothing) {
  EngineRig rig(stepSong({{{0, XmCell{49, 1}}}, {}, {{0, XmCell{0, 1}}}}));
  rig.start(1);
  rig.runRows(2);
  ChannelState& c = rig.player.channels[0];
  // Values the reset must replace, planted after the second row so that only the third row's
  // instrument number can restore them.
  c.fadeoutVolume = 100;
  c.volEnv.pos = 7;
  c.keyOff = 1;
  c.volume = 3;
  rig.runRows(1);
  EXPECT_EQ(c.fadeoutVolume, 0x8000);
  EXPECT_EQ(c.volEnv.pos, 0);
  EXPECT_EQ(c.keyOff, 0);
  EXPECT_EQ(c.volume, 40);
  EXPECT_EQ(c.noteStarted, 0);
  EXPECT_EQ(c.voiceCommand, 0);
}

TEST(NoteStep, PeriodBelowTheSongsMinimumIsClampedAndItsNoteRederived) {
  XmSong s = stepSong({{{0, XmCell{85, 1}}}});  // C-7: period 214
  s.flags = 0;                                     // Amiga periods
  EngineRig rig(s);
  // Set on the loaded song before the start, so that the first row's note already meets the limit.
  rig.player.song.minPeriod = 400;
  rig.start(1);
  rig.runRows(1);
  const ChannelState& c = rig.player.channels[0];
  EXPECT_EQ(c.period, 400u);
  EXPECT_EQ(c.frequency, 332528 / 400);
  // 400 x 2^17 / 4096 halved three times is 1600: D, octave 6.
  EXPECT_EQ(c.pitchSemitone, 2);
  // The note fields follow the clamped period too, so they hold D-6 and no longer the C-7 of the
  // pattern.
  EXPECT_EQ(c.pitchOctave, 6);
  EXPECT_EQ(c.noteSemitone, 2);
  EXPECT_EQ(c.noteOctave, 6);
}

// An instrument number alone clears keyOff, as InstrumentWithoutNoteResetsButStartsNothing shows.
// Together with note 97, the XM key-off, the key-off must win.
TEST(NoteStep, KeyOffWithInstrumentStaysKeyedOff) {
  EngineRig rig(stepSong({{{0, XmCell{49, 1}}}, {{0, XmCell{97, 1}}}}));
  rig.start(1);
  rig.runRows(2);
  EXPECT_EQ(rig.player.channels[0].keyOff, 1);
}

TEST(NoteStep, NonexistentInstrumentSilencesAndKeepsThePrevious) {
  EngineRig rig(stepSong({{{0, XmCell{49, 1}}}, {{0, XmCell{49, 9}}}}));
  rig.start(1);
  rig.runRows(2);
  const ChannelState& c = rig.player.channels[0];
  // Channel instruments count from 0, so this is still the pattern's instrument 1.
  EXPECT_EQ(c.instrument, 0);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.voiceStart, 0u);
  EXPECT_EQ(c.periodFactor, 4096u);
}

TEST(NoteStep, KeymapEntryWithoutSampleSilences) {
  XmSong s = stepSong({{{0, XmCell{49, 1}}}, {{0, XmCell{50, 1}}}});
  s.instruments[0].keymap[49] = 3;  // note 50 (C#4) names a sample the instrument lacks
  EngineRig rig(s);
  rig.start(1);
  rig.runRows(2);
  const ChannelState& c = rig.player.channels[0];
  // The channel takes over the sample number the keymap gives, even though no such sample exists;
  // the silence shows in the volume.
  EXPECT_EQ(c.sample, 3);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.hasEnvelopes, 1);
}

TEST(NoteStep, NoteAboveTheKeymapUsesItsLastEntry) {
  XmSong s = stepSong({{{0, XmCell{49, 1}}}});
  s.instruments[0].keymap[95] = 1;
  s.instruments[0].samples.push_back(testing::sineSample());
  EngineRig rig(s);
  rig.start(1);
  rig.runRows(1);
  ChannelState& c = rig.player.channels[0];
  // Octave 9, semitone 11 is note index 9 x 12 + 11 = 119, past the keymap's last index, 95. That
  // entry alone was pointed at sample 1, so reading it is visible in the result.
  c.noteOctave = 9;  // as a slid period can leave it
  c.noteSemitone = 11;
  c.rowNote = 0xFF;
  c.rowInstrument = 0;
  c.notePending = 0;
  // Called directly, so the note set by hand above is not replaced by one from the pattern.
  rowNoteStep(rig.player, 0);
  EXPECT_EQ(c.sample, 1);
}

TEST(NoteStep, AutoVibratoTypesSelectTheirWaveforms) {
  EXPECT_EQ(autoVibWaveform(0), kWaveSine);
  EXPECT_EQ(autoVibWaveform(1), kWaveSquare);
  EXPECT_EQ(autoVibWaveform(2), kWaveRampUp);
  EXPECT_EQ(autoVibWaveform(3), kWaveRampDown);
  EXPECT_EQ(autoVibWaveform(4), kWaveSine);
  EXPECT_EQ(autoVibWaveform(255), kWaveSine);
}

// A sample the card had no room for is not played from card address 0: the
// channel is silent, as for a sample the instrument does not have.
TEST(NoteStep, ASampleWithoutRoomInCardMemoryStaysSilent) {
  EngineRig rig(stepSong({{{0, XmCell{49, 1}}}}));
  ASSERT_EQ(rig.loaded, kLoaded);
  Memory& memory = rig.pc.machine.memory();
  const std::uint32_t at = sampleRecordAddress(memory, rig.player.song, 0, 0);
  // Address 0 would mean there is no record to patch, and the write below would land elsewhere in
  // memory.
  ASSERT_NE(at, 0u);
  // The first address past the card's memory marks a sample that was not placed. It is written
  // after loading and before the start, so the first note already finds it.
  memory.write32(at + sample_field::kCardAddress, kCardMemorySize);
  rig.start(1);
  rig.runRows(1);
  const ChannelState& c = rig.player.channels[0];
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.voiceStart, 0u);
  EXPECT_EQ(c.voiceEnd, 0u);
}

}  // namespace
}  // namespace zv::player
