// The per-tick voice update: envelopes, fadeout, auto-vibrato, panning,
// final volume and pitch; and what of it reaches the card.
#include "player/engine/voice_update.h"

#include <gtest/gtest.h>

#include <map>

#include "case_name.h"
#include "engine_rig.h"
#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/card/gf1_register_access.h"
#include "player/engine/engine_tables.h"
#include "player/engine/player_control.h"
#include "player/loader/song_data.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;

// --- envelopes

struct EnvelopeCase {
  const char* name;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> points;
  // The sustain and loop fields are indices into points, not tick positions.
  std::uint8_t flags, sustain, loopStart, loopEnd;
  int keyOffAt;  // tick from which the key is released; -1 never
  std::vector<int> values;
  std::uint8_t pointCount = 0xFF;  // FFh: points.size()
};
class Envelope : public ::testing::TestWithParam<EnvelopeCase> {};
// Each value is read after a step, so the first one expected is already one tick past the start:
// 48, not 64, for an envelope that falls from 64 to 0 in four ticks.
TEST_P(Envelope, MovesTickByTick) {
  const EnvelopeCase c = GetParam();
  ChannelEnvelope e;
  EnvelopeShape& shape = e.shape;
  for (std::size_t i = 0; i < c.points.size() && i < kMaxEnvelopePoints; ++i) {
    shape.x[i] = c.points[i].first;
    shape.y[i] = c.points[i].second;
  }
  shape.flags = static_cast<std::uint8_t>(c.flags | kEnvelopeOn);
  // A case can claim a count that disagrees with the points it really fills in, which is how
  // counts of 0 and 200 are tried.
  shape.points = static_cast<std::uint8_t>(c.pointCount == 0xFF ? c.points.size() : c.pointCount);
  shape.sustain = c.sustain;
  shape.loopStart = c.loopStart;
  shape.loopEnd = c.loopEnd;
  // The envelope starts on its first point's value. Without any points this is the 0 of the
  // unfilled array, and it is held.
  e.value = shape.y[0];
  std::vector<int> seen;
  for (std::size_t t = 0; t < c.values.size(); ++t) {
    envelopeStep(e, c.keyOffAt >= 0 && static_cast<int>(t) >= c.keyOffAt);
    seen.push_back(e.value);
    // Checked after every step, so a point index that leaves the array is caught at once and not
    // merely through a wrong value later.
    ASSERT_LT(e.point, kMaxEnvelopePoints);
  }
  EXPECT_EQ(seen, c.values);
}
// In the sustain case the value reaches point 1, 32, on the second tick and stays there until the
// key is released at t = 4, which gives 16 and then 0. In the loop case, reaching point 1 goes
// back to point 0 without spending a tick there: 64 is followed by 32, and the start value 0 is
// not seen. The last case has a sustain point and a loop start that do not exist, and it runs like
// the plain envelope.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Envelope,
    ::testing::Values(
        EnvelopeCase{"Interpolates", {{0, 64}, {4, 0}}, 0, 0, 0, 0, -1, {48, 32, 16, 0, 0, 0}},
        EnvelopeCase{"LastPointHoldsForEver", {{0, 10}, {2, 50}}, 0, 0, 0, 0, -1, {30, 50, 50, 50, 50}},
        EnvelopeCase{"SustainHoldsUntilKeyOff",
                     {{0, 64}, {2, 32}, {4, 0}},
                     kEnvelopeSustain, 1, 0, 0, 4, {48, 32, 32, 32, 16, 0, 0}},
        EnvelopeCase{"LoopReturnsToTheLoopStart",
                     {{0, 0}, {2, 64}, {4, 0}},
                     kEnvelopeLoop, 0, 0, 1, -1, {32, 64, 32, 64, 32}},
        // Two points at one position: the first one's value, and the position never meets the next point.
        EnvelopeCase{"SameXTakesTheFirstValue", {{0, 20}, {0, 60}, {2, 0}}, 0, 0, 0, 0, -1, {20, 20, 20}},
        // Data no loader guarantees: every index stays inside the 12 points.
        EnvelopeCase{"NoPointsHoldsTheFirstValue", {}, 0, 0, 0, 0, -1, {0, 0, 0}, 0},
        EnvelopeCase{"MorePointsThanTheArrayHolds",
                     {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}},
                     0, 0, 0, 0, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11}, 200},
        EnvelopeCase{"LoopAndSustainBeyondThePoints", {{0, 64}, {4, 0}}, kEnvelopeLoop | kEnvelopeSustain, 90, 77, 1,
                     -1, {48, 32, 16, 0, 0, 0}}),
    testing::ByName{});

// --- a player without a card, its channel 0 playing

struct Bare {
  // A channel in the middle of a note, set up by hand in period mode. The values agree with each
  // other: 332528 / 1712 is 194 in whole numbers, the frequency stored below. The volume is 64 and
  // the fadeout 8000h, both full, so a test changes just the factor it is about.
  Bare() {
    player.card.cardPort = 0;
    player.song.channelCount = 1;
    player.song.panningEnabled = 1;
    player.song.minPeriod = 4;
    player.song.maxPeriod = 27392;
    player.state.frequencyConstant = 332528;
    ChannelState& c = channel();
    c.volume = c.baseVolume = 64;
    c.period = 1712;
    c.periodFactor = 4096;
    c.pitchOctave = 4;
    c.frequency = 194;
    c.hasEnvelopes = 1;
    c.fadeoutVolume = 0x8000;
  }
  ChannelState& channel() { return player.channels[0]; }
  // One call is one tick for channel 0. No interrupts, rows or card passes are involved.
  void tick() { voiceUpdate(player, 0); }
  Machine machine;
  DataArea data;
  // Has to stay the last member: it is constructed from machine and data, and members are built in
  // the order of their declaration.
  ModulePlayer player{machine, data};
};

TEST(Fadeout, FallsPerTickFromFullAndSilencesWhenItWouldPassZero) {
  Bare b;
  ChannelState& c = b.channel();
  // The one-point envelope holds 64, which leaves the volume unchanged. It has to be on, because a
  // released key without a volume envelope cuts the note at once and there would be no fade to
  // watch.
  c.volEnv.shape.flags = kEnvelopeOn;
  c.volEnv.shape.points = 1;
  c.volEnv.shape.y[0] = c.volEnv.value = 64;
  c.fadeoutRate = 0x3000;
  c.keyOff = 1;
  std::vector<int> fades, volumes;
  for (int t = 0; t < 4; ++t) {
    b.tick();
    fades.push_back(c.fadeoutVolume);
    volumes.push_back(c.finalVolume);
  }
  // 8000h - 3000h = 5000h, then 2000h; the third step would go below zero, so it ends at 0. The
  // volume uses the value after the subtraction: 5000h / 8000h of 256 is 160, and 2000h / 8000h is
  // 64.
  EXPECT_EQ(fades, (std::vector<int>{0x5000, 0x2000, 0, 0}));
  EXPECT_EQ(volumes, (std::vector<int>{160, 64, 0, 0}));
  // Reaching zero ends the release: the flag is cleared and the channel's volume is 0, so the
  // fourth tick has nothing left to fade.
  EXPECT_EQ(c.keyOff, 0);
  EXPECT_EQ(c.volume, 0);
}

// The fadeout volume is still full here, so the silence comes from the missing envelope and not
// from a fade.
TEST(Fadeout, WithoutVolumeEnvelopeSilencesAtOnce) {
  Bare b;
  b.channel().keyOff = 1;
  b.tick();
  EXPECT_EQ(b.channel().volume, 0);
  EXPECT_EQ(b.channel().finalVolume, 0);
}

struct VolumeCase {
  const char* name;
  std::uint16_t volume, master, global;
  std::uint8_t envelope;  // 0: off
  std::uint8_t keyOff;
  std::uint16_t fade;
  std::uint16_t final;
};
class FinalVolume : public ::testing::TestWithParam<VolumeCase> {};
// Each loudness counts as a fraction of its full value, 64 or 8000h for the fade, and the product
// is scaled to 256. A global volume of 16 gives 256 x 16 / 64 = 64, and a fade of 4000h gives 128.
TEST_P(FinalVolume, MultipliesTheLoudnesses) {
  const VolumeCase v = GetParam();
  Bare b;
  ChannelState& c = b.channel();
  c.volume = c.baseVolume = v.volume;
  b.player.state.masterVolume = v.master;
  b.player.state.globalVolume = v.global;
  // A single point makes the envelope a constant factor. The fading cases give it 64, since
  // key-off with the envelope off would silence the channel whatever the fade value.
  if (v.envelope) {
    c.volEnv.shape.flags = kEnvelopeOn;
    c.volEnv.shape.points = 1;
    c.volEnv.shape.y[0] = v.envelope;
  }
  c.keyOff = v.keyOff;
  c.fadeoutVolume = v.fade;
  b.tick();
  EXPECT_EQ(c.finalVolume, v.final);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FinalVolume,
    ::testing::Values(VolumeCase{"AllFull", 64, 64, 64, 0, 0, 0x8000, 256},
                      VolumeCase{"HalfVolume", 32, 64, 64, 0, 0, 0x8000, 128},
                      VolumeCase{"HalfMaster", 64, 32, 64, 0, 0, 0x8000, 128},
                      VolumeCase{"QuarterGlobal", 64, 64, 16, 0, 0, 0x8000, 64},
                      VolumeCase{"EnvelopeHalf", 64, 64, 64, 32, 0, 0x8000, 128},
                      VolumeCase{"FadingHalfway", 64, 64, 64, 64, 1, 0x4000, 128},
                      VolumeCase{"FadedOut", 64, 64, 64, 64, 1, 0, 0},
                      // A sample volume above 64 cannot index past the volume table.
                      VolumeCase{"VolumeAboveSixtyFour", 255, 64, 64, 0, 0, 0x8000, 256}),
    testing::ByName{});

struct PanCase {
  const char* name;
  std::uint8_t pan, envelope;
  bool envelopeOn;
  std::uint8_t finalPan;
};
class FinalPan : public ::testing::TestWithParam<PanCase> {};
// The envelope's 32 is the middle. Its distance from 32, divided by 32, is multiplied by the room
// to the nearer edge and added to the pan. Pan 192 has a room of 64, so an envelope of 0 gives 192
// - 64 = 128. Pan 128 with an envelope of 64 would reach 256 and is held at 255.
TEST_P(FinalPan, ShiftsByTheEnvelopeWithinTheRoom) {
  const PanCase p = GetParam();
  Bare b;
  ChannelState& c = b.channel();
  c.pan = p.pan;
  if (p.envelopeOn) {
    c.panEnv.shape.flags = kEnvelopeOn;
    c.panEnv.shape.points = 1;
    c.panEnv.shape.y[0] = p.envelope;
  }
  b.tick();
  EXPECT_EQ(c.finalPan, p.finalPan);
}
INSTANTIATE_TEST_SUITE_P(Cases, FinalPan,
                         ::testing::Values(PanCase{"CentreFullRight", 128, 64, true, 255},
                                           PanCase{"LeftHalfFullRight", 64, 64, true, 128},
                                           PanCase{"LeftHalfFullLeft", 64, 0, true, 0},
                                           PanCase{"NoShift", 200, 32, true, 200},
                                           PanCase{"RightSideFullLeft", 192, 0, true, 128},
                                           PanCase{"EnvelopeOff", 77, 0, false, 77}),
                         testing::ByName{});

// --- auto-vibrato

struct VibratoCase {
  const char* name;
  std::uint8_t type, sweep, depth, rate;
  bool keyOff;
  std::vector<int> deltas;
};
class AutoVibrato : public ::testing::TestWithParam<VibratoCase> {};
// A rate of 64 moves a quarter of the 256-step wave per tick, and the position moves before the
// wave is read, so the sine's first value is already its peak. A sweep of 2 reaches full depth in
// two ticks: 4 on the first, then the full 8 at the opposite peak.
TEST_P(AutoVibrato, MovesThePitchByItsWaveform) {
  const VibratoCase v = GetParam();
  Bare b;
  ChannelState& c = b.channel();
  c.autoVibTable = v.type;
  c.autoVibSweep = v.sweep;
  c.autoVibDepth = v.depth;
  c.autoVibRate = v.rate;
  c.keyOff = v.keyOff ? 1 : 0;
  // Starting the sweep at step 1 of 4 makes the held depth visible: 8 x 1 / 4 = 2 at both peaks. A
  // sweep that went on growing would give a larger second peak.
  c.autoVibSweepPos = v.keyOff ? 1 : 0;
  std::vector<int> deltas;
  for (std::size_t t = 0; t < v.deltas.size(); ++t) {
    b.tick();
    deltas.push_back(c.autoVibDelta);
    EXPECT_EQ(c.period, 1712u);  // the auto-vibrato never becomes part of the period
    // A tick without any pitch offset leaves the frequency as it stood.
    if (c.autoVibDelta != 0) {
      // The offset is added to the period, so a positive one lowers the pitch: +8 gives 332528 /
      // 1720 = 193, and -8 gives 332528 / 1704 = 195.
      EXPECT_EQ(c.frequency, 332528 / (1712 + c.autoVibDelta));
    }
  }
  EXPECT_EQ(deltas, v.deltas);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoVibrato,
    ::testing::Values(VibratoCase{"Sine", kWaveSine, 0, 8, 64, false, {8, 0, -8, 0, 8}},
                      VibratoCase{"Square", kWaveSquare, 0, 4, 64, false, {4, -4, -4, 4}},
                      VibratoCase{"SweepGrowsToFullDepth", kWaveSine, 2, 8, 64, false, {4, 0, -8, 0}},
                      // After key-off the sweep holds where it was.
                      VibratoCase{"SweepHeldAfterKeyOff", kWaveSine, 4, 8, 64, true, {2, 0, -2, 0}}),
    testing::ByName{});

TEST(AutoVibrato, LinearModeMovesThePitchPositionNotTheNote) {
  Bare b;
  b.player.song.linearFrequencies = 1;
  ChannelState& c = b.channel();
  c.autoVibTable = kWaveSquare;
  c.autoVibDepth = 16;  // d = 256 x 16 >> 8 = 16 sixty-fourths, up
  c.autoVibRate = 1;
  // The note stands at 4 x 12 x 64 = 3072 sixty-fourths. Less the offset of 16 this is 3056, or 47
  // semitones and 48 sixty-fourths: octave 3, semitone 11. Unlike in period mode, the stored
  // period does change here, while the three pitch fields keep the note.
  b.tick();
  EXPECT_EQ(c.autoVibDelta, 16);
  EXPECT_EQ(c.pitchOctave, 4);
  EXPECT_EQ(c.pitchSemitone, 0);
  EXPECT_EQ(c.pitchFine, 0);
  // C-4 lowered by a quarter semitone: B-3 and 48/64, entry 11 x 64 + 48 at octave 3.
  EXPECT_EQ(c.period, (4096u * periodTable[752] / 256) >> 3);
  EXPECT_EQ(c.frequency, 332528 / c.period);
}

// At speed 1 every row is one tick, so running a row reads the next envelope step. The note is in
// row 0 alone, and six rows stay inside the pattern, so nothing restarts the envelopes.
TEST(Envelope, ShapesTheVolumeOfAPlayingNoteTickByTick) {
  testing::XmSong song = testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 1}}}}, 1), 1, 1);
  song.instruments[0].volPoints = {{0, 64}, {4, 0}};
  song.instruments[0].volType = 1;
  song.instruments[0].panPoints = {{0, 32}, {2, 64}};
  song.instruments[0].panType = 1;
  EngineRig rig(song);
  std::vector<int> volumes, pans;
  rig.start(1);
  for (int r = 0; r < 6; ++r) {
    rig.runRows(1);
    volumes.push_back(rig.player.channels[0].finalVolume);
    pans.push_back(rig.player.channels[0].finalPan);
  }
  // The envelope gives 48, 32, 16 and 0 of 64, and each is scaled to 256: 48 x 4 = 192. The note's
  // own row tick already includes the first step.
  EXPECT_EQ(volumes, (std::vector<int>{192, 128, 64, 0, 0, 0}));
  // The sample's pan 128 moves right with the panning envelope.
  EXPECT_EQ(pans, (std::vector<int>{192, 255, 255, 255, 255, 255}));
}

// --- what reaches the card

TEST(CardOutput, PanIsWrittenAtTheTickOnlyWhenItChanges) {
  EngineRig rig(testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 1}}, {1, XmCell{49, 1}}}}, 2), 2, 1));
  ASSERT_EQ(rig.player.song.panningEnabled, 1);
  rig.start(1);
  rig.runRows(2);
  // Drops the writes made by the start and by the notes, so that whatever is found afterwards
  // results from the change of pan below.
  rig.writes.clear();
  rig.player.channels[1].pan = 240;
  rig.runRows(2);
  const auto pans = rig.writesTo(0x0C);
  // Two ticks run after the change, but one write is expected: the first tick sends the new value
  // and the second finds nothing to send. Channel 0, unchanged, sends none.
  ASSERT_EQ(pans.size(), 1u);
  EXPECT_EQ(pans[0].voice, 1);
  // The card's pan register has 16 positions, so the upper four bits of the 8-bit pan are sent:
  // 240 becomes 15.
  EXPECT_EQ(pans[0].value, 240 >> 4);
  EXPECT_EQ(pans[0].interrupt, rig.rows[2].interrupt);
}

// The voice control value that starts a note's voice: loop on (08h), with
// the bidirectional bit (10h) for a ping-pong loop, and 04h for 16-bit data.
struct StartCase {
  const char* name;
  bool is16;
  std::uint8_t loopType;  // 0 none, 1 forward, 2 ping-pong
  std::uint8_t control;
};
class NoteStartControl : public ::testing::TestWithParam<StartCase> {};
TEST_P(NoteStartControl, StartsTheVoiceWithItsLoopAndWidth) {
  const StartCase& c = GetParam();
  testing::XmSong song = testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 1}}}}, 1), 1, 2);
  testing::XmSample& s = song.instruments[0].samples[0];
  s.is16 = c.is16;
  s.loopType = c.loopType;
  s.loopLength = c.loopType == 0 ? 0 : s.loopLength * (c.is16 ? 2 : 1);  // the file counts bytes
  EngineRig rig(song);
  ASSERT_EQ(rig.loaded, 0);
  rig.start(1);
  rig.runRows(1);
  // The voice is started on the fifth interrupt after the tick, so six are enough to have it
  // recorded.
  rig.runInterrupts(6);
  std::vector<int> controls;
  // Restricted to voice 0 and to the output pass of row 0, which leaves out the control writes
  // made while the player was starting.
  for (const testing::CardWrite& w : rig.writesTo(0x00, 0)) {
    if (w.interrupt == rig.rows[0].interrupt + 5) controls.push_back(w.value);
  }
  // Stopped while it is loaded, then started.
  EXPECT_EQ(controls, (std::vector<int>{0x03, 0x03, c.control}));
}
// The control values are sums of their bits: a ping-pong loop needs the loop bit as well, so 10h +
// 08h = 18h, and with 16-bit data 1Ch.
INSTANTIATE_TEST_SUITE_P(Samples, NoteStartControl,
                         ::testing::Values(StartCase{"EightBitOnce", false, 0, 0x00},
                                           StartCase{"EightBitForward", false, 1, 0x08},
                                           StartCase{"EightBitPingPong", false, 2, 0x18},
                                           StartCase{"SixteenBitOnce", true, 0, 0x04},
                                           StartCase{"SixteenBitForward", true, 1, 0x0C},
                                           StartCase{"SixteenBitPingPong", true, 2, 0x1C}),
                         testing::ByName{});

// A 16-bit sample in the second bank: its start, end and loop start reach
// the card's address registers in the card's 16-bit form, bank bits kept
// and the address in the bank counted in words.
TEST(CardOutput, SixteenBitSampleIsAddressedInWords) {
  testing::XmSong song = testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 2}}}}, 1), 1, 2);
  // 1FF00h values of two bytes leave 512 bytes free in the 256 KB bank. The next sample has 512
  // values, 1024 bytes, and 16-bit data must not cross a bank boundary, so it starts at 40000h.
  testing::XmInstrument filler;  // 255.5 KB: the next 16-bit sample no longer fits in bank 0
  filler.samples.resize(1);
  filler.samples[0].is16 = true;
  filler.samples[0].values.assign(0x1FF00, 0);
  testing::XmInstrument looped = testing::sineInstrument();
  testing::XmSample& s = looped.samples[0];
  s.is16 = true;
  s.values.resize(512, 0);
  s.loopStart = 200;  // bytes, as the file counts them
  s.loopLength = 600;
  song.instruments = {filler, looped};
  EngineRig rig(song);
  ASSERT_EQ(rig.loaded, 0);
  // The cell names instrument 2, counted from 1, while GetSample counts from 0. The asserts make
  // sure that the sample really went to the second bank before its registers are judged.
  const SampleRecord record = readSampleRecord(rig.pc.machine.memory(), GetSample(rig.player, 1, 0));
  ASSERT_EQ(record.cardAddress, 0x40000u);
  ASSERT_EQ(record.loopStart, 200u);
  // The recorded end is the end of the loop, 200 + 600, and not the end of the 1024 bytes of data.
  ASSERT_EQ(record.sampleEnd, 800u);
  rig.start(1);
  rig.runRows(1);
  rig.runInterrupts(6);
  // Keeps the last value written to each register during the pass, so the order of the writes and
  // any earlier values do not matter.
  std::map<int, int> registers;
  for (const testing::CardWrite& w : rig.writes) {
    if (w.voice == 0 && w.interrupt == rig.rows[0].interrupt + 5) registers[w.reg] = w.value;
  }
  // The two bank bits stay in place and the offset in the bank is halved. The end at 40000h + 800
  // becomes 40000h + 400; halving the whole address would have put it in bank 0.
  const auto wordForm = [](std::uint32_t a) { return (a & 0xC0000u) | ((a & 0x3FFFFu) / 2); };
  // On the GF1, 0Ah and 0Bh hold the current address, 04h and 05h the end, and 02h and 03h the
  // loop start, each as a high and a low part.
  const std::map<int, int> expected{{0x0A, voiceAddressHigh(wordForm(0x40000))},
                                    {0x0B, voiceAddressLow(wordForm(0x40000))},
                                    {0x04, voiceAddressHigh(wordForm(0x40000 + 800))},
                                    {0x05, voiceAddressLow(wordForm(0x40000 + 800))},
                                    {0x02, voiceAddressHigh(wordForm(0x40000 + 200))},
                                    {0x03, voiceAddressLow(wordForm(0x40000 + 200))}};
  for (const auto& [reg, value] : expected) {
    // Tested first because the index operator would add a missing register with the value 0.
    ASSERT_TRUE(registers.contains(reg)) << "register " << reg;
    EXPECT_EQ(registers[reg], value) << "register " << reg;
  }
}

TEST(CardOutput, MonoSongLeavesThePanRegistersAsStarted) {
  EngineRig rig(testing::oneSong(testing::xmPattern(8, {{{0, XmCell{49, 1}}}}, 2), 2, 1));
  rig.player.song.panningEnabled = 0;
  rig.start(1);
  // A pan change that a song with panning would send on the next tick. The count below allows one
  // write per channel, so it must not reach the card.
  rig.player.channels[0].pan = 250;
  rig.runRows(3);
  EXPECT_EQ(rig.writesTo(0x0C).size(), rig.player.song.channelCount);  // the start's own
}

TEST(CardOutput, MaskedChannelRunsOnButIsSentSilence) {
  // Every row restarts both notes, so the second row's output pass has a new note on each channel
  // at the volume it already had.
  std::vector<testing::XmRow> rows(4, {{0, XmCell{49, 1}}, {1, XmCell{49, 1}}});
  EngineRig rig(testing::oneSong(testing::xmPattern(8, rows, 2), 2, 2));
  rig.start(1);
  // A cleared bit silences its channel: bit 0 is channel 0, and all other channels stay audible.
  rig.player.state.channelMask = ~1u;
  rig.runRows(2);
  rig.runInterrupts(6);
  const std::uint32_t output = rig.rows[1].interrupt + 5;
  std::vector<testing::CardWrite> ch0, ch1;
  for (const auto& w : rig.writes) {
    if (w.interrupt != output) continue;
    (w.voice == 0 ? ch0 : ch1).push_back(w);
  }
  // The volume register value that stands for loudness 0, taken from the player's own table.
  const std::uint16_t silent = rig.player.state.scaledVolume[0];
  auto has = [](const std::vector<testing::CardWrite>& ws, std::uint8_t reg, std::uint16_t value) {
    return std::any_of(ws.begin(), ws.end(), [&](const auto& w) { return w.reg == reg && w.value == value; });
  };
  EXPECT_TRUE(has(ch0, 0x09, silent));
  // The meter shows what is heard, so a masked channel reads 0 although its note goes on.
  EXPECT_EQ(GetChannelLevel(rig.player, 0), 0);
  EXPECT_EQ(rig.player.channels[0].frequency, 194);  // its pitch still runs
  // The audible channel is faded in again from silence although its volume stayed.
  EXPECT_TRUE(has(ch1, 0x08, rig.player.state.scaledVolume[rig.player.channels[1].finalVolume]));
  // Register 08h, checked above, is where the ramp ends. 00h in the ramp control lets it run
  // upwards, since the bit for a falling ramp is clear.
  EXPECT_TRUE(has(ch1, 0x0D, 0x00));
  // Without this, a final volume of 0 would make the ramp's end equal to silence and the check of
  // register 08h would prove nothing.
  EXPECT_GT(rig.player.channels[1].finalVolume, 0);
}

}  // namespace
}  // namespace zv::player
