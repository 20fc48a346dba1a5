// Pitch effects tick by tick on a song at speed 6 (the row tick, then five
// later ticks): portamentos, tone portamento, glissando, arpeggio and
// finetune. C-4 on the test sample is period 1712, linear position 3072 and
// frequency value 194 (14 voices).
#include <gtest/gtest.h>

#include "case_name.h"
#include "tick_cases.h"
#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/engine/effect_dispatch.h"
#include "player/engine/pitch.h"

namespace zv::player {
namespace {

using testing::TickCase;
using testing::XmCell;

constexpr std::uint8_t kB3 = 48, kC4 = 49, kD4 = 51, kASharp7 = 95;
constexpr std::uint8_t kArpeggio = 0x0, kPortaUp = 0x1, kPortaDown = 0x2, kTonePorta = 0x3, kTonePortaSlide = 0x5,
                       kVolSlide = 0xA, kExt = 0xE, kExtraFine = 0x21;
constexpr bool kAmiga = false, kLinear = true;

XmCell note(std::uint8_t effect = 0, std::uint8_t param = 0, std::uint8_t volume = 0) {
  return {kC4, 1, volume, effect, param};
}
XmCell fx(std::uint8_t effect, std::uint8_t param) { return {0, 0, 0, effect, param}; }
// A note without instrument under a tone portamento: it only sets the target.
XmCell slideTo(std::uint8_t target, std::uint8_t effect, std::uint8_t param, std::uint8_t volume = 0) {
  return {target, 0, volume, effect, param};
}

void minPeriod1700(ModulePlayer& p) { p.song.minPeriod = 1700; }
void maxPeriod1720(ModulePlayer& p) { p.song.maxPeriod = 1720; }

class PitchEffects : public ::testing::TestWithParam<TickCase> {};
TEST_P(PitchEffects, TickByTick) { EXPECT_EQ(testing::playTicks(GetParam()), GetParam().values); }

using testing::periodOf;
using testing::positionOf;
INSTANTIATE_TEST_SUITE_P(
    Portamento, PitchEffects,
    ::testing::Values(
        TickCase{"Up02MovesEightAPerLaterTick", {{{0, note(kPortaUp, 0x02)}}}, 0, periodOf,
                 {1712, 1704, 1696, 1688, 1680, 1672}, kAmiga},
        TickCase{"Down02", {{{0, note(kPortaDown, 0x02)}}}, 0, periodOf, {1712, 1720, 1728, 1736, 1744, 1752}, kAmiga},
        TickCase{"UpStopsAtTheLowestPeriod", {{{0, note(kPortaUp, 0x02)}}}, 0, periodOf,
                 {1712, 1704, 1700, 1700, 1700, 1700}, kAmiga, minPeriod1700},
        TickCase{"DownStopsAtTheHighestPeriod", {{{0, note(kPortaDown, 0x02)}}}, 0, periodOf,
                 {1712, 1720, 1720, 1720, 1720, 1720}, kAmiga, maxPeriod1720},
        TickCase{"UpFromMemory", {{{0, note(kVolSlide, 0x03)}}, {{0, fx(kPortaUp, 0)}}}, 1, periodOf,
                 {1712, 1700, 1688, 1676, 1664, 1652}, kAmiga},
        // Linear mode: the pitch position rises by 8/64 semitone a tick.
        TickCase{"LinearUp02", {{{0, note(kPortaUp, 0x02)}}}, 0, positionOf, {3072, 3080, 3088, 3096, 3104, 3112}},
        TickCase{"FineUpOnTheRowTickOnly", {{{0, note(kExt, 0x12)}}}, 0, periodOf,
                 {1704, 1704, 1704, 1704, 1704, 1704}, kAmiga},
        TickCase{"FineDown", {{{0, note(kExt, 0x22)}}}, 0, periodOf, {1720, 1720, 1720}, kAmiga},
        TickCase{"FineUpFromMemory", {{{0, note(kVolSlide, 0x03)}}, {{0, fx(kExt, 0x10)}}}, 1, periodOf,
                 {1700, 1700, 1700}, kAmiga},
        TickCase{"ExtraFineUp", {{{0, note(kExtraFine, 0x13)}}}, 0, periodOf, {1709, 1709, 1709}, kAmiga},
        TickCase{"ExtraFineDown", {{{0, note(kExtraFine, 0x23)}}}, 0, periodOf, {1715, 1715, 1715}, kAmiga}),
    testing::ByName{});

INSTANTIATE_TEST_SUITE_P(
    TonePortamento, PitchEffects,
    ::testing::Values(
        // Speed 10h is 64 units a tick; the target, C-4, is 30 units away.
        TickCase{"ReachesANearTargetOnTheFirstLaterTick",
                 {{{0, note(kExtraFine, 0x2F)}}, {{0, fx(kExtraFine, 0x2F)}}, {{0, fx(kTonePorta, 0x10)}}}, 2,
                 periodOf, {1742, 1712, 1712, 1712, 1712, 1712}, kAmiga},
        // Down to B-3 (1814) by 32 a tick, stopping on it.
        TickCase{"StopsOnTheTarget", {{{0, note()}}, {{0, slideTo(kB3, kTonePorta, 0x08)}}}, 1, periodOf,
                 {1712, 1744, 1776, 1808, 1814, 1814}, kAmiga},
        TickCase{"WithoutANoteAfterAPlainNoteStays", {{{0, note()}}, {{0, fx(kTonePorta, 0x10)}}}, 1, periodOf,
                 {1712, 1712, 1712}, kAmiga},
        // The volume column's F1h: speed 10h, up to D-4 (1525).
        TickCase{"VolumeByte", {{{0, note()}}, {{0, slideTo(kD4, 0, 0, 0xF1)}}}, 1, periodOf,
                 {1712, 1648, 1584, 1525, 1525, 1525}, kAmiga},
        // 5xy slides on at the speed the last 3xx set, towards the same target.
        TickCase{"WithVolumeSlideKeepsTheSpeed",
                 {{{0, note()}}, {{0, slideTo(kD4, kTonePorta, 0x04)}}, {{0, fx(kTonePortaSlide, 0x01)}}}, 1,
                 periodOf, {1712, 1696, 1680, 1664, 1648, 1632, 1632, 1616, 1600, 1584, 1568, 1552}, kAmiga},
        TickCase{"WithVolumeSlideSlidesTheVolume",
                 {{{0, note()}}, {{0, slideTo(kD4, kTonePorta, 0x04)}}, {{0, fx(kTonePortaSlide, 0x01)}}}, 2,
                 testing::volumeOf, {64, 63, 62, 61, 60, 59}, kAmiga},
        // Linear mode: 20/64 semitone a tick up to D-4 (3200), held over into the next row by 300.
        TickCase{"LinearReachesTheTarget",
                 {{{0, note()}}, {{0, slideTo(kD4, kTonePorta, 0x05)}}, {{0, fx(kTonePorta, 0)}}}, 1, positionOf,
                 {3072, 3092, 3112, 3132, 3152, 3172, 3172, 3192, 3200, 3200, 3200, 3200}},
        TickCase{"LinearDownToTheTarget", {{{0, note()}}, {{0, slideTo(kB3, kTonePorta, 0x05)}}}, 1, positionOf,
                 {3072, 3052, 3032, 3012, 3008, 3008}},
        // Glissando rounds what reaches the card to the semitone; the pitch itself slides on.
        TickCase{"LinearWithoutGlissando", {{{0, note()}}, {{0, slideTo(kD4, kTonePorta, 0x05)}}}, 1,
                 testing::frequencyOf, {194, 197, 201, 205, 208, 212}},
        TickCase{"LinearWithGlissando", {{{0, note(kExt, 0x31)}}, {{0, slideTo(kD4, kTonePorta, 0x05)}}}, 1,
                 testing::frequencyOf, {194, 194, 194, 194, 205, 205}},
        // Amiga mode: the period slides by 20 a tick from 1712 towards D-4. With
        // glissando the card hears the semitone whose range the period is in:
        // C#4 (205) from 1692 on, D-4 (218) from 1612, below C#4's 1616.
        TickCase{"AmigaWithoutGlissando", {{{0, note()}}, {{0, slideTo(kD4, kTonePorta, 0x05)}}}, 1,
                 testing::frequencyOf, {194, 196, 198, 201, 203, 206}, kAmiga},
        TickCase{"AmigaWithGlissando", {{{0, note(kExt, 0x31)}}, {{0, slideTo(kD4, kTonePorta, 0x05)}}}, 1,
                 testing::frequencyOf, {194, 205, 205, 205, 205, 218}, kAmiga}),
    testing::ByName{});

using testing::soundingFrequencyOf;
INSTANTIATE_TEST_SUITE_P(
    Arpeggio, PitchEffects,
    ::testing::Values(
        // The low nibble's note first: G-4 (290), then E-4 (244), then C-4.
        TickCase{"LowNibbleFirst", {{{0, note(kArpeggio, 0x47)}}}, 0, soundingFrequencyOf,
                 {194, 290, 244, 194, 290, 244}, kAmiga},
        TickCase{"SameInLinearMode", {{{0, note(kArpeggio, 0x47)}}}, 0, soundingFrequencyOf,
                 {194, 290, 244, 194, 290, 244}},
        // A#7 on a sample 24 semitones up plays octave 9 semitone 10 (11084);
        // both notes stop at octave 9 semitone 11 (11876).
        TickCase{"StopsAtOctaveNineSemitoneEleven", {{{0, {kASharp7, 1, 0, kArpeggio, 0x47}}}}, 0,
                 soundingFrequencyOf, {11084, 11876, 11876, 11084, 11876, 11876}, kAmiga, nullptr, 24},
        // E58 gives period factor 4339: the arpeggio's notes use it, the sounding note keeps its period.
        TickCase{"NotesAfterAFinetuneUseIt", {{{0, note(kExt, 0x58)}}, {{0, fx(kArpeggio, 0x0C)}}}, 1,
                 soundingFrequencyOf, {194, 367, 183, 194, 367, 183}, kAmiga}),
    testing::ByName{});

using testing::periodFactorOf;
INSTANTIATE_TEST_SUITE_P(
    Finetune, PitchEffects,
    ::testing::Values(TickCase{"Zero", {{{0, note(kExt, 0x50)}}}, 0, periodFactorOf, {4096, 4096}},
                      TickCase{"OneEighthUp", {{{0, note(kExt, 0x51)}}}, 0, periodFactorOf, {4066, 4066}},
                      TickCase{"EightIsTheLowest", {{{0, note(kExt, 0x58)}}}, 0, periodFactorOf, {4339, 4339}},
                      // The note already sounding keeps its period.
                      TickCase{"SoundingNoteKeepsItsPeriod", {{{0, note(kExt, 0x58)}}}, 0, periodOf, {1712, 1712},
                               kAmiga}),
    testing::ByName{});

// The row after an arpeggio sends the plain note to the card again, though
// the channel's own frequency stayed as it was.
TEST(Arpeggio, TheRowAfterItSendsThePlainFrequencyAgain) {
  const std::vector<testing::XmRow> rows = {{{0, note(kArpeggio, 0x47)}}, {}};
  testing::EngineRig rig(testing::oneSong(testing::xmPattern(8, rows, 1), 1, 3));
  ASSERT_EQ(rig.loaded, 0);
  rig.start(1);
  rig.runRows(2);
  rig.runInterrupts(6);
  std::vector<int> sent;
  for (const testing::CardWrite& w : rig.writesTo(0x01, 0)) {
    if (w.interrupt > rig.rows[0].interrupt) sent.push_back(w.value);
  }
  EXPECT_EQ(sent, (std::vector<int>{194, 290, 244, 194}));
}

// --- the handlers alone, on a player without a song

struct Bare {
  Bare() {
    player.song.channelCount = 1;
    player.state.frequencyConstant = 332528;
    ChannelState& c = player.channels[0];
    c.periodFactor = 4096;
    c.pitchOctave = 4;
    c.frequency = 194;
  }
  Machine machine;
  DataArea data;
  ModulePlayer player{machine, data};
};

TEST(Arpeggio, ParameterZeroPlaysTheLastArpeggioAgain) {
  Bare b;
  ChannelState& c = b.player.channels[0];
  c.arpFrequency = {100, 200, 300};
  rowTickEffect(b.player, 0, fx::kArpeggio, 0);
  EXPECT_EQ(c.arpActive, 1);
  EXPECT_EQ(c.arpFrequency, (std::array<std::uint16_t, 3>{100, 200, 300}));
}

// Before any arpeggio there is nothing to repeat: the note keeps sounding at
// its own frequency instead of frequency 0.
TEST(Arpeggio, ParameterZeroWithoutAnEarlierArpeggioLeavesTheNote) {
  Bare b;
  ChannelState& c = b.player.channels[0];
  c.frequency = 194;
  rowTickEffect(b.player, 0, fx::kArpeggio, 0);
  EXPECT_EQ(c.arpActive, 0);
  EXPECT_EQ(c.frequency, 194);
}

TEST(Finetune, AnyParameterReadsInsideTheRateTable) {
  Bare b;
  for (int n = 0; n < 256; ++n) {
    rowTickEffect(b.player, 0, fx::kSetFinetune, static_cast<std::uint8_t>(n));
    const std::uint32_t f = b.player.channels[0].periodFactor;
    ASSERT_GE(f, 34254848u / 8856) << n;
    ASSERT_LE(f, 34254848u / 7894) << n;
  }
}

TEST(TonePortamento, CorruptNoteByteTargetsInsideThePeriodTable) {
  Bare b;
  ChannelState& c = b.player.channels[0];
  c.rowNote = 0xAF;  // octave 10, semitone 15: no file stores it
  rowTickEffect(b.player, 0, fx::kTonePorta, 0x10);
  // Semitone 15 is D# of the octave above; the octave is kept to 9.
  EXPECT_EQ(c.portaTarget, ::zv::player::periodOf(4096, 3, 0, 9));
}

}  // namespace
}  // namespace zv::player
