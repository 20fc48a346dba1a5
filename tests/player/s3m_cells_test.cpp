/*
 * Tests the two steps that turn S3M pattern data into the player's cells: readS3mRow unpacks one
 * row of bytes, then convertS3mEffect or convertS3mRow rewrites S3M commands as player effects.
 * The conversion tests build cells with commandCell and carry a remembered parameter from one
 * command to the next, so the order of calls decides the result. The parse tests send bytes
 * through a channel map and check the cells, the read position and the return value, also for data
 * that stop in mid-row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/loader/s3m_loader.h"

namespace zv::player {
namespace {

using s3m::letter;

// One S3M command in one channel: its letter ('-' for command 0, '~' for a
// command byte above Z) and its info byte.
struct Command {
  char what;
  std::uint8_t info;
};

// Note, instrument and volume keep Cell's defaults, because the conversion tests compare only
// effect and parameter. The effect holds the S3M letter code here, not yet a player effect, which
// is the state readS3mRow leaves a cell in.
Cell commandCell(Command c) {
  Cell cell;
  cell.effect = c.what == '-' ? fx::kNone : c.what == '~' ? s3m::kBeyondZ : letter(c.what);
  cell.param = c.info;
  return cell;
}

// One row of the conversion table: `before` runs through the same memory ahead of `command`, and
// `code` and `param` are what the converted cell must hold.
struct EffectCase {
  const char* name;
  std::vector<Command> before;  // earlier commands in the same channel
  Command command;
  std::uint8_t code, param;
};

class S3mEffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(S3mEffectTest, Converts) {
  const EffectCase& c = GetParam();
  // Each case starts with 0 as the remembered parameter, so a command with info 0 and no earlier
  // command has nothing to repeat.
  std::uint8_t remembered = 0;
  for (Command b : c.before) {
    Cell earlier = commandCell(b);
    // The converted earlier cell is thrown away. Only the change it makes to `remembered` matters
    // to the command under test.
    convertS3mEffect(earlier, remembered);
  }
  Cell cell = commandCell(c.command);
  // With info 0 the remembered byte selects the effect, but where the effect has a memory of its
  // own the parameter stays 0. D00 after DF3 becomes a fine slide down with parameter 0, not 3.
  // S00 differs: after S84 it gives the full panning value 0x44.
  convertS3mEffect(cell, remembered);
  EXPECT_EQ(cell.effect, c.code);
  EXPECT_EQ(cell.param, c.param);
}

// Some values need working out. C12 is read as two decimal digits, so it breaks to row 12, not 18.
// D34 has two plain nibbles and the lower one wins. DF3 is fine because F stands beside a non-zero
// nibble, while DF0 and D0F remain plain slides. S84 repeats its nibble to 0x44, and SB2 sets the
// top bit to give 0x82. X40 gives 2 * 0x40 - 1 = 0x7F. Z0F gives 0x0F * 17 = 0xFF, and Z10 gives
// 0x110, cut to the byte 0x10.
INSTANTIATE_TEST_SUITE_P(
    Table, S3mEffectTest,
    ::testing::Values(
        // Commands with a code of their own.
        EffectCase{"A06IsSpeed", {}, {'A', 0x06}, fx::kSetSpeed, 0x06},
        EffectCase{"B02IsJump", {}, {'B', 0x02}, fx::kPositionJump, 0x02},
        EffectCase{"C12BreaksToRow12", {}, {'C', 0x12}, fx::kPatternBreak, 12},
        EffectCase{"G20IsTonePorta", {}, {'G', 0x20}, fx::kTonePorta, 0x20},
        EffectCase{"H41KeepsItsParameter", {}, {'H', 0x41}, fx::kVibrato, 0x41},
        EffectCase{"H40HasNoDepthSoParameter0", {}, {'H', 0x40}, fx::kVibrato, 0},
        EffectCase{"I31IsTremor", {}, {'I', 0x31}, fx::kTremor, 0x31},
        EffectCase{"J37IsArpeggio", {}, {'J', 0x37}, fx::kArpeggio, 0x37},
        EffectCase{"K04IsVibratoSlide", {}, {'K', 0x04}, fx::kVibratoVolSlide, 0x04},
        EffectCase{"L40IsPortaSlide", {}, {'L', 0x40}, fx::kTonePortaVolSlide, 0x40},
        EffectCase{"O80IsOffset", {}, {'O', 0x80}, fx::kSampleOffset, 0x80},
        EffectCase{"Q13IsRetrigger", {}, {'Q', 0x13}, fx::kMultiRetrigger, 0x13},
        EffectCase{"R44IsTremolo", {}, {'R', 0x44}, fx::kTremolo, 0x44},
        EffectCase{"T7DIsBpm", {}, {'T', 0x7D}, fx::kSetBpm, 0x7D},
        EffectCase{"U22IsFineVibrato", {}, {'U', 0x22}, fx::kFineVibrato, 0x22},
        EffectCase{"V30IsGlobalVolume", {}, {'V', 0x30}, fx::kSetGlobalVolume, 0x30},
        // D: plain and fine slides by the remembered parameter.
        EffectCase{"D04SlidesDown4", {}, {'D', 0x04}, fx::kVolumeSlide, 0x04},
        EffectCase{"D30SlidesUp3", {}, {'D', 0x30}, fx::kVolumeSlide, 0x30},
        EffectCase{"D34SlidesDown", {}, {'D', 0x34}, fx::kVolumeSlide, 0x04},
        EffectCase{"D00AfterD04KeepsParameter0", {{'D', 0x04}}, {'D', 0x00}, fx::kVolumeSlide, 0},
        EffectCase{"DF3IsFineDown3", {}, {'D', 0xF3}, fx::kFineVolumeDown, 3},
        EffectCase{"D3FIsFineUp3", {}, {'D', 0x3F}, fx::kFineVolumeUp, 3},
        EffectCase{"DF0IsPlainSlideUp", {}, {'D', 0xF0}, fx::kVolumeSlide, 0xF0},
        EffectCase{"D0FIsPlainSlideDown", {}, {'D', 0x0F}, fx::kVolumeSlide, 0x0F},
        EffectCase{"D00AfterDF3IsFineDownFromMemory", {{'D', 0xF3}}, {'D', 0x00}, fx::kFineVolumeDown, 0},
        EffectCase{"D00AfterD3FIsFineUpFromMemory", {{'D', 0x3F}}, {'D', 0x00}, fx::kFineVolumeUp, 0},
        EffectCase{"D00AfterAnotherCommandsF3", {{'E', 0xF3}}, {'D', 0x00}, fx::kFineVolumeDown, 0},
        // E and F: plain, extra fine and fine portamentos.
        EffectCase{"EF2IsFineDown", {}, {'E', 0xF2}, fx::kFinePortaDown, 2},
        EffectCase{"EE2IsExtraFineDown", {}, {'E', 0xE2}, fx::kExtraFinePortaDown, 2},
        EffectCase{"E12IsDown", {}, {'E', 0x12}, fx::kPortaDown, 0x12},
        EffectCase{"E00AfterE12IsDownFromMemory", {{'E', 0x12}}, {'E', 0x00}, fx::kPortaDown, 0},
        EffectCase{"E00AfterEF2IsFineDown", {{'E', 0xF2}}, {'E', 0x00}, fx::kFinePortaDown, 0},
        EffectCase{"EDFIsStillDown", {}, {'E', 0xDF}, fx::kPortaDown, 0xDF},
        EffectCase{"FF1IsFineUp", {}, {'F', 0xF1}, fx::kFinePortaUp, 1},
        EffectCase{"FE3IsExtraFineUp", {}, {'F', 0xE3}, fx::kExtraFinePortaUp, 3},
        EffectCase{"F08IsUp", {}, {'F', 0x08}, fx::kPortaUp, 0x08},
        EffectCase{"F00AfterEE5IsExtraFineUp", {{'E', 0xE5}}, {'F', 0x00}, fx::kExtraFinePortaUp, 0},
        // S: the high nibble selects, 0 repeats the remembered parameter.
        EffectCase{"S01IsE0", {}, {'S', 0x01}, fx::kExtended0, 1},
        EffectCase{"S11IsGlissando", {}, {'S', 0x11}, fx::kGlissando, 1},
        EffectCase{"S23IsFinetune", {}, {'S', 0x23}, fx::kSetFinetune, 3},
        EffectCase{"S32IsVibratoWaveform", {}, {'S', 0x32}, fx::kVibratoWaveform, 2},
        EffectCase{"S41IsTremoloWaveform", {}, {'S', 0x41}, fx::kTremoloWaveform, 1},
        EffectCase{"S84PansTo44", {}, {'S', 0x84}, fx::kSetPanning, 0x44},
        EffectCase{"SB2IsTheSongWideLoop", {}, {'S', 0xB2}, fx::kPatternLoop, 0x82},
        EffectCase{"SC3IsNoteCut", {}, {'S', 0xC3}, fx::kNoteCut, 3},
        EffectCase{"SD3IsNoteDelay", {}, {'S', 0xD3}, fx::kNoteDelay, 3},
        EffectCase{"SE2IsPatternDelay", {}, {'S', 0xE2}, fx::kPatternDelay, 2},
        EffectCase{"SF1IsEF", {}, {'S', 0xF1}, fx::kExtendedF, 1},
        EffectCase{"S00RepeatsS84", {{'S', 0x84}}, {'S', 0x00}, fx::kSetPanning, 0x44},
        EffectCase{"S00TakesAnyCommandsParameter", {{'D', 0xC2}}, {'S', 0x00}, fx::kNoteCut, 2},
        EffectCase{"S51IsDropped", {}, {'S', 0x51}, fx::kNone, 0},
        EffectCase{"S61IsDropped", {}, {'S', 0x61}, fx::kNone, 0},
        EffectCase{"S71IsDropped", {}, {'S', 0x71}, fx::kNone, 0},
        EffectCase{"S91IsDropped", {}, {'S', 0x91}, fx::kNone, 0},
        EffectCase{"SA1IsDropped", {}, {'S', 0xA1}, fx::kNone, 0},
        // X and Z: panning.
        EffectCase{"X00IsLeft", {}, {'X', 0x00}, fx::kSetPanning, 0},
        EffectCase{"X40IsCentre", {}, {'X', 0x40}, fx::kSetPanning, 0x7F},
        EffectCase{"X80IsRight", {}, {'X', 0x80}, fx::kSetPanning, 0xFF},
        EffectCase{"XA4SurroundIsCentre", {}, {'X', 0xA4}, fx::kSetPanning, 0x7F},
        EffectCase{"X81IsDropped", {}, {'X', 0x81}, fx::kNone, 0},
        EffectCase{"Z0FIsFullRight", {}, {'Z', 0x0F}, fx::kSetPanning, 0xFF},
        EffectCase{"Z10WrapsAround", {}, {'Z', 0x10}, fx::kSetPanning, 0x10},
        // Commands the player has no effect for.
        EffectCase{"M10IsDropped", {}, {'M', 0x10}, fx::kNone, 0},
        EffectCase{"N10IsDropped", {}, {'N', 0x10}, fx::kNone, 0},
        EffectCase{"P10IsDropped", {}, {'P', 0x10}, fx::kNone, 0},
        EffectCase{"W10IsDropped", {}, {'W', 0x10}, fx::kNone, 0},
        EffectCase{"Y10IsDropped", {}, {'Y', 0x10}, fx::kNone, 0},
        EffectCase{"BeyondZIsDropped", {}, {'~', 0x10}, fx::kNone, 0},
        EffectCase{"NoCommandKeepsItsInfo", {}, {'-', 0x10}, fx::kNone, 0x10},
        // Every non-zero parameter is remembered, whatever carries it.
        EffectCase{"D00AfterNoCommandWithInfo3F", {{'-', 0x3F}}, {'D', 0x00}, fx::kFineVolumeUp, 0},
        EffectCase{"D00AfterACommandBeyondZ", {{'~', 0xF1}}, {'D', 0x00}, fx::kFineVolumeDown, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Converts two rows with one set of remembered parameters. The first row leaves F3 in channel 0
// and 3F in channel 1, so the same D00 in the second row becomes a fine slide down in one and up
// in the other.
TEST(S3mEffects, EachChannelRemembersItsOwnParameter) {
  RowBuffer row;
  s3m::RememberedParams remembered{};
  row.cells[0] = commandCell({'D', 0xF3});
  row.cells[1] = commandCell({'D', 0x3F});
  convertS3mRow(row, remembered);
  // convertS3mRow works in place, so the cells now hold player effects. They have to be filled
  // with S3M commands again before the second call.
  row.cells[0] = commandCell({'D', 0x00});
  row.cells[1] = commandCell({'D', 0x00});
  // Channel 2 was empty in the first row and has nothing to remember, so its D00 stays a plain
  // slide. A value leaking over from a neighbour would make it a fine one.
  row.cells[2] = commandCell({'D', 0x00});
  convertS3mRow(row, remembered);
  EXPECT_EQ(row.cells[0].effect, fx::kFineVolumeDown);
  EXPECT_EQ(row.cells[1].effect, fx::kFineVolumeUp);
  EXPECT_EQ(row.cells[2].effect, fx::kVolumeSlide);
  EXPECT_EQ(row.cells[3], Cell{}) << "an empty cell stays empty";
}

// --- the row parse

s3m::ChannelMap identityMap() {
  s3m::ChannelMap map;
  for (std::size_t ch = 0; ch < map.size(); ++ch) map[ch] = static_cast<std::uint8_t>(ch);
  return map;
}

// The first byte, 0xE2, is channel 2 in the low bits plus three flags: 0x20 for note and
// instrument, 0x40 for volume, 0x80 for command and info. The fields follow in that order.
// Instruments count from 1 in the file and from 0 in a cell, so 0x03 becomes 0x02. The second
// cell, 0x21, has only a note and an instrument, and the last 0x00 ends the row.
TEST(S3mRows, ReadsEveryFieldOfACell) {
  const std::vector<std::uint8_t> data{0xE2, 0x40, 0x03, 0x20, 0x04, 0x31, 0x21, 0xFE, 0x00, 0x00};
  RowBuffer row;
  std::size_t pos = 0;
  ASSERT_TRUE(readS3mRow(data, pos, identityMap(), row));
  EXPECT_EQ(pos, data.size());
  EXPECT_EQ(row.cells[2], (Cell{0x40, 0x02, letter('D'), 0x31, 0x20}));
  EXPECT_EQ(row.cells[1].note, kKeyOff);
  EXPECT_EQ(row.cells[1].instrument, kNoInstrument) << "instrument 0 names none";
}

// A cell on an unmapped channel is dropped, but its five field bytes must still be consumed.
// Otherwise its note, 0x40, would be taken for the first byte of another cell and the rest of the
// row would be misread.
TEST(S3mRows, SkipsTheCellsOfUnmappedChannels) {
  s3m::ChannelMap map;
  map.fill(s3m::kUnmapped);
  // S3M channel 3 plays on internal channel 0, so the volume from 0x43 0x10 must turn up in cell 0
  // and not in cell 3.
  map[3] = 0;
  // Channel 1 (unmapped) with all fields, then channel 3.
  const std::vector<std::uint8_t> data{0xE1, 0x40, 0x01, 0x20, 0x04, 0x31, 0x43, 0x10, 0x00};
  RowBuffer row;
  std::size_t pos = 0;
  ASSERT_TRUE(readS3mRow(data, pos, map, row));
  EXPECT_EQ(row.cells[0].volume, 0x10);
  for (std::size_t ch = 1; ch < kMaxChannels; ++ch) EXPECT_EQ(row.cells[ch], Cell{}) << ch;
}

// `rowEnded` is the expected return value, true only when the row's closing 0 was found. `cell0`
// is what channel 0 must hold afterwards, even if the row was cut.
struct CutCase {
  const char* name;
  std::vector<std::uint8_t> data;
  bool rowEnded;
  Cell cell0;
};

class S3mCutRowTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(S3mCutRowTest, NeverReadsPastTheData) {
  const CutCase& c = GetParam();
  RowBuffer row;
  std::size_t pos = 0;
  EXPECT_EQ(readS3mRow(c.data, pos, identityMap(), row), c.rowEnded);
  // The position stops exactly at the end of the data, for a cut row as well as for a whole one.
  // That is why the second call below finds nothing and returns false.
  EXPECT_EQ(pos, c.data.size());
  EXPECT_EQ(row.cells[0], c.cell0);
  EXPECT_FALSE(readS3mRow(c.data, pos, identityMap(), row)) << "nothing is left for another row";
}

// A cell is stored as a whole or not at all. In CellWithoutItsFields the note 0x40 is present but
// its instrument is not, so the note is dropped too. In CommandWithoutInfo the volume 0x20 from
// the complete first cell survives, while the command 0x04 without its info leaves no trace.
// Without a closing 0 the row counts as unfinished, although its cells are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mCutRowTest,
    ::testing::Values(CutCase{"Empty", {}, false, Cell{}},
                      CutCase{"CellWithoutItsFields", {0xE0, 0x40}, false, Cell{}},
                      CutCase{"CommandWithoutInfo", {0x40, 0x20, 0x80, 0x04}, false,
                              Cell{kNoNote, kNoInstrument, fx::kNone, 0, 0x20}},
                      CutCase{"WholeCellNoRowEnd", {0x40, 0x20}, false, Cell{kNoNote, kNoInstrument, fx::kNone, 0, 0x20}},
                      CutCase{"WholeRow", {0x40, 0x20, 0x00}, true, Cell{kNoNote, kNoInstrument, fx::kNone, 0, 0x20}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace zv::player
