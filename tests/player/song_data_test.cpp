/*
 * Checks the form a loaded song takes in memory: rows packed into a byte stream, and instruments,
 * envelopes and samples laid out as fixed-size records. The row tests go from a RowBuffer through
 * packRow, which advances a StoreCursor, and back through locatePatternRow and unpackRow, which
 * walk the stream because rows differ in length. The record tests write whole records and then
 * read single bytes, so a shifted field shows even when writer and reader agree with each other.
 * The remaining tests pin the relative-note encoding and the c4Rate table.
 */
#include "player/loader/song_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory.h"

namespace zv::player {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct CellAt {
  std::size_t channel;
  Cell cell;
};

// The fixed-size PackedRow is cut down to the length that packRowBytes returns. channelCount goes
// in as the maximum so far and may come back raised.
Bytes pack(const std::vector<CellAt>& cells, std::uint16_t& channelCount) {
  RowBuffer row;
  for (const auto& c : cells) row.cells[c.channel] = c.cell;
  PackedRow out{};
  const std::size_t n = packRowBytes(row, out, channelCount);
  // One buffer serves row after row, so a cell left behind would be packed again with the next
  // row.
  for (const Cell& c : row.cells) EXPECT_EQ(c, Cell{}) << "the buffer is emptied";
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

// channelCount is the highest used channel plus one, or 0 for an empty row.
struct PackCase {
  const char* what;
  std::vector<CellAt> cells;
  Bytes bytes;
  std::uint16_t channelCount;
};

class PackRowTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackRowTest, PacksTheRowBufferByteForByte) {
  std::uint16_t channelCount = 0;
  EXPECT_EQ(pack(GetParam().cells, channelCount), GetParam().bytes);
  EXPECT_EQ(channelCount, GetParam().channelCount);
}

// An event opens with its channel in the low five bits plus 20h for note and instrument, 40h for
// effect and 80h for volume; 00h closes the row. The effect byte gains 80h when a parameter
// follows: effect 7Fh (none) with parameter 12h becomes FFh 12h, while 0Ah with parameter 0 stays
// 0Ah alone. Note and instrument travel together, an absent one as FFh. Events come out in channel
// order, however the cells are listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRowTest,
    ::testing::Values(
        PackCase{"all empty", {}, {0x00}, 0},
        PackCase{"parameter only", {{3, {0xFF, 0xFF, 0x7F, 0x12, 0xFF}}}, {0x43, 0xFF, 0x12, 0x00}, 4},
        PackCase{"parameter 0 stored as the code alone", {{0, {0xFF, 0xFF, 0x0A, 0x00, 0xFF}}}, {0x40, 0x0A, 0x00}, 1},
        PackCase{"note and instrument", {{1, {0x40, 0x02, 0x7F, 0, 0xFF}}}, {0x21, 0x40, 0x02, 0x00}, 2},
        PackCase{"instrument alone counts", {{0, {0xFF, 0x05, 0x7F, 0, 0xFF}}}, {0x20, 0xFF, 0x05, 0x00}, 1},
        PackCase{"everything, in field order",
                 {{31, {0x4B, 0x00, 0x0F, 0x06, 0x30}}},
                 {0xFF, 0x4B, 0x00, 0x8F, 0x06, 0x30, 0x00},
                 32},
        PackCase{"channels 0 and 5 give 6",
                 {{5, {0xFF, 0xFF, 0x7F, 0, 0x20}}, {0, {0xFE, 0xFF, 0x7F, 0, 0xFF}}},
                 {0x20, 0xFE, 0xFF, 0x85, 0x20, 0x00},
                 6}),
    [](const auto& test) {
      // GoogleTest wants letters, digits and underscores in a case name, and no two names alike.
      // The cast keeps isalnum defined for negative chars.
      std::string n = test.param.what;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// Channel 2 alone would need a count of 3, but the count is a running maximum over the rows.
TEST(PackRow, NeverLowersTheChannelCount) {
  std::uint16_t channelCount = 9;
  pack({{2, {0x10, 0, 0x7F, 0, 0xFF}}}, channelCount);
  EXPECT_EQ(channelCount, 9);
}

TEST(PackRow, ARowThatDoesNotFitIsNotWritten) {
  Memory memory;
  RowBuffer row;
  row.cells[0] = {0x40, 0x00, 0x0F, 0x06, 0x30};  // 6 bytes, then the closing 00h
  std::uint16_t channelCount = 0;
  // The limit is exclusive: these are 6 bytes where the row needs 7.
  StoreCursor store{0x2000, 0x2006};
  EXPECT_FALSE(packRow(memory, row, store, channelCount));
  EXPECT_EQ(store.position, 0x2000u);
  EXPECT_EQ(memory.read8(0x2000), 0);
  EXPECT_EQ(row.cells[0].note, 0x40) << "the buffer stays as it was";

  // Retrying the same row works only because the refused call left both the buffer and the
  // position alone.
  store.limit = 0x2007;
  EXPECT_TRUE(packRow(memory, row, store, channelCount));
  EXPECT_EQ(store.position, 0x2007u);
  EXPECT_EQ(memory.read8(0x2000), 0xE0);
}

TEST(PackedRows, ReadBackAndLocatedByWalking) {
  Memory memory;
  SongHeader song;
  StoreCursor store{0x3000, 0x4000};
  song.patternTable[7] = store.position;
  RowBuffer row;
  std::uint16_t channelCount = 0;
  for (std::uint8_t r = 0; r < 5; ++r) {
    // Even rows take 1 byte, odd ones 6: event byte, note, instrument, effect without its zero
    // parameter, volume and the closing 00h. Row 3 therefore begins at 3000h + 1 + 6 + 1 = 3008h.
    if (r % 2) row.cells[r] = {static_cast<std::uint8_t>(0x30 + r), r, 0x0A, 0, 0x40};
    ASSERT_TRUE(packRow(memory, row, store, channelCount));
  }
  const std::uint32_t third = locatePatternRow(memory, song, 7, 3, store.position);
  ASSERT_NE(third, 0u);
  RowBuffer back;
  const std::uint32_t next = unpackRow(memory, third, store.position, back);
  EXPECT_EQ(back.cells[3], (Cell{0x33, 3, 0x0A, 0, 0x40}));
  EXPECT_EQ(back.cells[0], Cell{});
  // unpackRow returns the address behind the closing 00h, 300Eh here, so rows can be read in
  // sequence without locating each one.
  EXPECT_EQ(next, locatePatternRow(memory, song, 7, 4, store.position));
  EXPECT_EQ(locatePatternRow(memory, song, 8, 0, store.position), 0u) << "a null pattern";
  EXPECT_EQ(locatePatternRow(memory, song, 7, 5, store.position), 0u) << "past the store";
}

TEST(PackedRows, ReadingStopsAtTheStoreEnd) {
  Memory memory;
  // An event that claims a note, instrument, effect with parameter and volume, cut after 3 bytes.
  memory.write8(0x100, 0xE1);
  memory.write8(0x101, 0x40);
  memory.write8(0x102, 0x01);
  RowBuffer row;
  EXPECT_EQ(unpackRow(memory, 0x100, 0x103, row), 0x103u);
  EXPECT_EQ(row.cells[1], Cell{}) << "an event cut by the store's end is not taken";
}

// The high nibble is the signed octave, the low one a semitone from 0 to 11. -13 is octave -2 plus
// 11 semitones, EBh; division toward zero would leave a negative semitone.
TEST(RelativeNote, OctaveByFloorDivision) {
  EXPECT_EQ(encodeRelativeNote(13), 0x11);
  EXPECT_EQ(encodeRelativeNote(-13), 0xEB);
  EXPECT_EQ(encodeRelativeNote(-1), 0xFB);
  EXPECT_EQ(encodeRelativeNote(-12), 0xF0);
  EXPECT_EQ(encodeRelativeNote(0), 0x00);
}

struct RelativeNoteCase {
  const char* name;
  int semitones;
  std::uint8_t encoded;
};

class RelativeNoteRange : public ::testing::TestWithParam<RelativeNoteCase> {};

// The octave nibble is signed: -8..7 octaves, -96..+95 semitones. Beyond
// that the value keeps its sign and stops at the nearest end.
TEST_P(RelativeNoteRange, KeepsItsSign) { EXPECT_EQ(encodeRelativeNote(GetParam().semitones), GetParam().encoded); }

// 95 is 7 x 12 + 11, hence 7Bh. Without the stop, 96 would be octave 8, whose nibble reads as -8,
// and so turn into -96.
INSTANTIATE_TEST_SUITE_P(Ends, RelativeNoteRange,
                         ::testing::Values(RelativeNoteCase{"Highest", 95, 0x7B},
                                           RelativeNoteCase{"OneAboveTheHighest", 96, 0x7B},
                                           RelativeNoteCase{"Plus127", 127, 0x7B},
                                           RelativeNoteCase{"Lowest", -96, 0x80},
                                           RelativeNoteCase{"OneBelowTheLowest", -97, 0x80},
                                           RelativeNoteCase{"Minus128", -128, 0x80}),
                         [](const auto& test) { return std::string(test.param.name); });

// The index is the finetune plus 128, so entry 128 is finetune 0. The factor is 34254848 divided
// by the rate, exactly 4096 at 8363.
TEST(C4RateTable, FollowsTheFinetuneCurve) {
  EXPECT_EQ(c4RateTable[0], 7894);
  EXPECT_EQ(c4RateTable[128], 8363);
  EXPECT_EQ(c4RateTable[255], 8856);
  EXPECT_EQ(periodFactorFor(8363), 4096u);
}

TEST(InstrumentStore, RecordsKeepTheirByteLayout) {
  Memory memory;
  SongHeader song;
  song.instrumentCount = 2;
  song.instrumentTable = {0x5000, 0x6000};
  InstrumentRecord head;
  head.name = {'b', 'a', 's', 's'};
  head.hasEnvelopes = 1;
  head.sampleCount = 2;
  writeInstrumentHead(memory, 0x5000, head);
  EnvelopeBlock env;
  // Two notes share a keymap byte, the even one in the low nibble: 10h sends note 0 to sample 0
  // and note 1 to sample 1.
  env.keymap[0] = 0x10;
  env.fadeout = 0x1234;
  writeEnvelopeBlock(memory, 0x5000 + kInstrumentHeadSize, env);
  SampleRecord s;
  s.cardAddress = 0x12345;
  s.c4Rate = 8363;
  s.muted = 1;
  s.relativeNote = 0xEB;
  const std::uint32_t second = sampleRecordAddress(memory, song, 0, 1);
  ASSERT_EQ(second, 0x5000 + 31 + 136 + 51u);
  writeSampleRecord(memory, second, s);

  EXPECT_EQ(memory.read8(0x5000 + 29), 1) << "hasEnvelopes behind the 29-byte name";
  // The offset inside the block adds up to 134, so the two fadeout bytes, low byte first, end its
  // 136 bytes.
  EXPECT_EQ(memory.read8(0x5000 + 31 + 48 + 1 + 1 + 24 + 12 + 3 + 1 + 1 + 24 + 12 + 3 + 4), 0x34) << "fadeout last";
  EXPECT_EQ(memory.read32(second + sample_field::kCardAddress), 0x12345u);
  EXPECT_EQ(memory.read8(second + sample_field::kMuted), 1);
  EXPECT_EQ(memory.read16(second + 40), 8363) << "c4Rate behind four offsets and the volume";
  EXPECT_EQ(memory.read8(second + 50), 0xEB) << "relativeNote is the 51st byte";

  EXPECT_EQ(readSampleRecord(memory, second).relativeNote, 0xEB);
  EXPECT_EQ(readEnvelopeBlock(memory, envelopeBlockAddress(memory, song, 0)).sampleForNote(1), 1);
  EXPECT_EQ(sampleRecordAddress(memory, song, 0, 2), 0u) << "past sampleCount";
  EXPECT_EQ(sampleRecordAddress(memory, song, 2, 0), 0u) << "past instrumentCount";
}

TEST(InstrumentStore, AHeadWithoutEnvelopesHasItsSamplesRightBehind) {
  Memory memory;
  SongHeader song;
  song.instrumentCount = 1;
  song.instrumentTable[0] = 0x5000;
  // With hasEnvelopes 0 the 136-byte block is left out altogether, so code must ask for the
  // sample's address and not assume a fixed distance.
  writeInstrumentHead(memory, 0x5000, InstrumentRecord{{}, 0, 1});
  EXPECT_EQ(sampleRecordAddress(memory, song, 0, 0), 0x5000 + kInstrumentHeadSize);
  EXPECT_EQ(envelopeBlockAddress(memory, song, 0), 0u);
}

}  // namespace
}  // namespace zv::player
