/*
 * Feeds single XM pattern cells to decodeXmCell and compares the result with the player's own
 * Cell. A first byte with 80h set names the fields that follow; otherwise the cell is five plain
 * bytes beginning with that one. The decoder reads from a position it shares with its caller and
 * moves it behind the cell, while notes, instruments, volumes and effects are translated to the
 * internal codes on the way.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/loader/xm_loader.h"

namespace zv::player {
namespace {

// speedOnlyF makes an F parameter a speed whatever its value; without it, 20h and above set the
// BPM.
struct CellCase {
  const char* what;
  std::vector<std::uint8_t> bytes;  // one cell as the file stores it
  Cell cell;
  bool speedOnlyF = false;
};

class XmCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(XmCellTest, DecodesToTheInternalCell) {
  std::size_t pos = 0;
  EXPECT_EQ(decodeXmCell(GetParam().bytes, pos, GetParam().speedOnlyF), GetParam().cell);
  // Cells follow each other without a separator, so one byte too many or too few would garble the
  // rest of the pattern.
  EXPECT_EQ(pos, GetParam().bytes.size());
}

// Packed cells: 80h + 01h note, 02h instrument, 04h volume, 08h type, 10h parameter.
constexpr std::uint8_t kNote = 0x81, kType = 0x88, kParam = 0x90, kVolume = 0x84;

// File notes count from 1: 49 is 48 semitones up, octave 4 semitone 0, hence 40h. Instruments lose
// one, so 0 becomes FFh, none. Volume loses 10h: a stored 0 turns into F0h, distinct from FFh for
// a volume not stored. C moves to the volume field, capped at 40h, when the cell has no volume of
// its own. E and X put their first digit into the code: E63 gives 16h with parameter 03h, X14
// gives 21h with 04h. D's digits are read as decimal, 32h as 32.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmCellTest,
    ::testing::Values(
        CellCase{"flag byte alone is empty", {0x80}, Cell{}},
        CellCase{"parameter alone is an arpeggio", {kParam, 0x37}, {0xFF, 0xFF, 0x00, 0x37, 0xFF}},
        CellCase{"type 0 alone is no effect", {kType, 0x00}, {0xFF, 0xFF, 0x7F, 0x00, 0xFF}},
        CellCase{"parameter 00 alone is no effect", {kParam, 0x00}, {0xFF, 0xFF, 0x7F, 0x00, 0xFF}},
        CellCase{"type 0 with parameter 00 is no effect", {0x98, 0x00, 0x00}, {0xFF, 0xFF, 0x7F, 0x00, 0xFF}},
        CellCase{"unpacked zeros", {0, 0, 0, 0, 0}, {0xFF, 0xFF, 0x7F, 0x00, 0xF0}},
        CellCase{"unpacked arpeggio", {0, 0, 0, 0, 0x37}, {0xFF, 0xFF, 0x00, 0x37, 0xF0}},
        CellCase{"C-4, instrument 1", {0x83, 49, 1}, {0x40, 0x00, 0x7F, 0, 0xFF}},
        CellCase{"B-7 and note 97 key-off", {kNote, 96}, {0x7B, 0xFF, 0x7F, 0, 0xFF}},
        CellCase{"note 97 is key-off", {kNote, 97}, {0xFE, 0xFF, 0x7F, 0, 0xFF}},
        CellCase{"notes above 97 are none", {kNote, 98}, {0xFF, 0xFF, 0x7F, 0, 0xFF}},
        CellCase{"volume column minus 10h", {kVolume, 0x50}, {0xFF, 0xFF, 0x7F, 0, 0x40}},
        CellCase{"volume command", {kVolume, 0xE5}, {0xFF, 0xFF, 0x7F, 0, 0xD5}},
        CellCase{"K05 on C-4 is key-off", {0x99, 49, 20, 0x05}, {0xFE, 0xFF, 0x7F, 0, 0xFF}},
        CellCase{"C50 without volume", {0x98, 12, 0x50}, {0xFF, 0xFF, 0x7F, 0, 0x40}},
        CellCase{"C20 with volume 40h", {0x9C, 0x40, 12, 0x20}, {0xFF, 0xFF, 0x0C, 0x20, 0x30}},
        CellCase{"F1F is speed", {0x98, 15, 0x1F}, {0xFF, 0xFF, 0x0F, 0x1F, 0xFF}},
        CellCase{"F20 is BPM", {0x98, 15, 0x20}, {0xFF, 0xFF, 0x0E, 0x20, 0xFF}},
        CellCase{"F20 is speed with speedOnlyF", {0x98, 15, 0x20}, {0xFF, 0xFF, 0x0F, 0x20, 0xFF}, true},
        CellCase{"E6y pattern loop", {0x98, 14, 0x63}, {0xFF, 0xFF, 0x16, 0x03, 0xFF}},
        CellCase{"E8y panning slide", {0x98, 14, 0x85}, {0xFF, 0xFF, 0x18, 0x05, 0xFF}},
        CellCase{"EDy note delay", {0x98, 14, 0xD2}, {0xFF, 0xFF, 0x1D, 0x02, 0xFF}},
        CellCase{"X1y", {0x98, 33, 0x14}, {0xFF, 0xFF, 0x21, 0x04, 0xFF}},
        CellCase{"X2y", {0x98, 33, 0x2A}, {0xFF, 0xFF, 0x22, 0x0A, 0xFF}},
        CellCase{"X5y does not exist", {0x98, 33, 0x53}, Cell{}},
        CellCase{"D decimal", {0x98, 13, 0x32}, {0xFF, 0xFF, 0x0D, 32, 0xFF}},
        CellCase{"8xy unchanged", {0x98, 8, 0xC0}, {0xFF, 0xFF, 0x08, 0xC0, 0xFF}},
        CellCase{"G global volume", {0x98, 16, 0x20}, {0xFF, 0xFF, 0x23, 0x20, 0xFF}},
        CellCase{"H global volume slide", {0x98, 17, 0x02}, {0xFF, 0xFF, 0x25, 0x02, 0xFF}},
        CellCase{"L envelope position", {0x98, 21, 0x10}, {0xFF, 0xFF, 0x26, 0x10, 0xFF}},
        CellCase{"P panning slide", {0x98, 25, 0x10}, {0xFF, 0xFF, 0x18, 0x10, 0xFF}},
        CellCase{"R multi retrigger", {0x98, 27, 0x31}, {0xFF, 0xFF, 0x19, 0x31, 0xFF}},
        CellCase{"T tremor", {0x98, 29, 0x31}, {0xFF, 0xFF, 0x20, 0x31, 0xFF}},
        CellCase{"I is dropped with its parameter", {0x98, 18, 0x31}, Cell{}},
        CellCase{"type above Z is dropped", {0x98, 36, 0x31}, Cell{}},
        CellCase{"instrument 0 is none", {0x82, 0}, Cell{}}),
    [](const auto& test) {
      // Cases that differ only in punctuation would get the same name here, which GoogleTest
      // rejects.
      std::string n = test.param.what;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// A truncated cell keeps the fields that are there. At the end of the data the decoder returns
// empty cells and leaves the position alone, so a caller can go on to fill the remaining rows.
TEST(XmCell, FieldsPastTheDataCountAsNotStored) {
  const std::vector<std::uint8_t> data{0x9F, 49};  // names five fields, holds one
  std::size_t pos = 0;
  EXPECT_EQ(decodeXmCell(data, pos, false), (Cell{0x40, 0xFF, 0x7F, 0, 0xFF}));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(decodeXmCell(data, pos, false), Cell{});
  EXPECT_EQ(pos, 2u);
}

}  // namespace
}  // namespace zv::player
