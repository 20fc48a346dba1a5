// The pattern view's cells in each format's own notation: a source effect
// taken through its loader's converter and back reads as the file wrote it
// (or, where the load made two effects one, as the one that means the same),
// and the notes, instruments and volume columns as the trackers write them.
#include "gf1play/cell_notation.h"

#include <gtest/gtest.h>

#include <array>

#include "case_names.h"
#include "player/loader/mod_loader.h"
#include "player/loader/s3m_loader.h"
#include "player/loader/xm_loader.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

// One effect as a file stores it and the text the effect column must show once the loader's
// converter has run. The MOD, XM and S3M suites share this struct, each reading type in its own
// way.
struct EffectCase {
  const char* what;
  // The MOD cases stay below 10h, because there the number shares a byte with the low half of the
  // instrument; the XM cases go up to 33.
  std::uint8_t type;   // MOD and XM: the effect number; S3M: the letter
  std::uint8_t param;
  // One character for the effect and two hex digits for the parameter, or three dots for no
  // effect.
  const char* shown;   // the effect column
};

// Starts from the four raw bytes of a file's cell, so the note and instrument are checked along
// with the effect.
class ModEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(ModEffect, ReadsAsTheFileWroteIt) {
  const EffectCase& c = GetParam();
  // Period 428 (C-4), instrument 1.
  const std::array<std::uint8_t, 4> bytes{0x01, 0xAC, static_cast<std::uint8_t>(0x10 | c.type), c.param};
  // For tone porta 305 the bytes are 01 AC 13 05. The low half of the first byte and the second
  // give the period, 1ACh = 428; the high halves of the first and third give instrument 01h, and
  // the low half of the third is effect 3.
  const zp::Cell cell = zp::convertModCell(bytes, false);
  const CellText t = cellText(cell, zp::kFormatMod);
  EXPECT_EQ(t.note, "C-4");
  // The cell counts instruments from 0 and the text from 1, in hex for MOD: a stored 30 reads 1F.
  EXPECT_EQ(t.instrument, "01");
  // MOD has no volume column, so the text is empty instead of two dots. A volume held in the cell
  // is shown as a C effect.
  EXPECT_EQ(t.volume, "");
  EXPECT_EQ(t.effect, c.shown);
}

// Most cases return unchanged; the others show what the load merges. An arpeggio of 00 is no
// effect. 500 and 600 carry no slide, so they come back as plain 300 and 400. C50 asks for 80,
// above the top volume of 64, and returns as C40. E85 becomes an 8xx: 2Bh is 43, which is 5/15 of
// 80h rounded.
INSTANTIATE_TEST_SUITE_P(
    Effects, ModEffect,
    ::testing::Values(EffectCase{"arpeggio 037", 0x0, 0x37, "037"}, EffectCase{"none 000", 0x0, 0x00, "..."},
                      EffectCase{"porta up 120", 0x1, 0x20, "120"}, EffectCase{"tone porta 305", 0x3, 0x05, "305"},
                      EffectCase{"500 is 300", 0x5, 0x00, "300"}, EffectCase{"tone porta slide 534", 0x5, 0x34, "534"},
                      EffectCase{"600 is 400", 0x6, 0x00, "400"}, EffectCase{"tremolo 744", 0x7, 0x44, "744"},
                      EffectCase{"panning 840", 0x8, 0x40, "840"}, EffectCase{"panning 880", 0x8, 0x80, "880"},
                      EffectCase{"panning 801", 0x8, 0x01, "801"}, EffectCase{"offset 910", 0x9, 0x10, "910"},
                      EffectCase{"slide A0F", 0xA, 0x0F, "A0F"}, EffectCase{"jump B02", 0xB, 0x02, "B02"},
                      EffectCase{"volume C30", 0xC, 0x30, "C30"}, EffectCase{"volume C50 clamped", 0xC, 0x50, "C40"},
                      EffectCase{"break D21", 0xD, 0x21, "D21"}, EffectCase{"speed F06", 0xF, 0x06, "F06"},
                      EffectCase{"BPM F7D", 0xF, 0x7D, "F7D"}, EffectCase{"fine porta E13", 0xE, 0x13, "E13"},
                      EffectCase{"E85 is its 8xx", 0xE, 0x85, "82B"}, EffectCase{"retrigger E93", 0xE, 0x93, "E93"},
                      EffectCase{"loop E62", 0xE, 0x62, "E62"}, EffectCase{"delay ED4", 0xE, 0xD4, "ED4"},
                      EffectCase{"pattern delay EE2", 0xE, 0xE2, "EE2"}),
    zv::names::ByWhat());

// Hands the effect number and parameter straight to the XM converter, without a packed cell, and
// checks the effect column alone.
class XmEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(XmEffect, ReadsAsTheFileWroteIt) {
  const EffectCase& c = GetParam();
  zp::Cell cell;
  // The octave is in the high half and the semitone in the low half, so 40h is C-4.
  cell.note = 0x40;
  cell.volume = 0x20;  // a volume column, so that C stays an effect
  // Writes the effect code and parameter into cell, where cellText then finds them.
  zp::convertXmEffect(cell, true, c.type, true, c.param, false);
  EXPECT_EQ(cellText(cell, zp::kFormatXm).effect, c.shown);
}

// Numbers from 10 up are shown as letters counted from A = 10, so 16 is G, 25 is P and 33 is X.
// E84 does not keep its own spelling: it comes back as P04.
INSTANTIATE_TEST_SUITE_P(
    Effects, XmEffect,
    ::testing::Values(EffectCase{"arpeggio 037", 0, 0x37, "037"}, EffectCase{"porta down 210", 2, 0x10, "210"},
                      EffectCase{"vibrato slide 603", 6, 0x03, "603"}, EffectCase{"panning 8C0", 8, 0xC0, "8C0"},
                      EffectCase{"slide A10", 10, 0x10, "A10"}, EffectCase{"volume C30", 12, 0x30, "C30"},
                      EffectCase{"break D21", 13, 0x21, "D21"}, EffectCase{"loop E63", 14, 0x63, "E63"},
                      EffectCase{"E84 is P04", 14, 0x84, "P04"}, EffectCase{"delay ED2", 14, 0xD2, "ED2"},
                      EffectCase{"BPM F80", 15, 0x80, "F80"}, EffectCase{"global volume G40", 16, 0x40, "G40"},
                      EffectCase{"global slide H0F", 17, 0x0F, "H0F"}, EffectCase{"envelope L10", 21, 0x10, "L10"},
                      EffectCase{"pan slide P20", 25, 0x20, "P20"}, EffectCase{"retrigger R38", 27, 0x38, "R38"},
                      EffectCase{"tremor T12", 29, 0x12, "T12"}, EffectCase{"extra fine X13", 33, 0x13, "X13"},
                      EffectCase{"extra fine X25", 33, 0x25, "X25"}),
    zv::names::ByWhat());

// Starts from a cell that already holds the file's letter and parameter; the converter replaces
// them in place.
class S3mEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(S3mEffect, ReadsAsTheFileWroteIt) {
  const EffectCase& c = GetParam();
  zp::Cell cell;
  // type holds a character such as 'D' here, which letter() turns into the effect code the
  // converter expects.
  cell.effect = zp::s3m::letter(static_cast<char>(c.type));
  cell.param = c.param;
  // Starts at 0 for each case, so nothing carries over from an effect converted earlier.
  std::uint8_t remembered = 0;
  zp::convertS3mEffect(cell, remembered);
  EXPECT_EQ(cellText(cell, zp::kFormatS3m).effect, c.shown);
}

// The halves of a parameter choose the variant, and each must survive the round trip. D3F is a
// fine slide up by 3 and DF2 a fine slide down by 2, but D0F and DF0 are plain slides, since the
// other half is 0. For E and F a high half of F is fine and E is extra fine. X80 and Z05 return as
// S8x panning, and M is dropped, which leaves the column empty.
INSTANTIATE_TEST_SUITE_P(
    Effects, S3mEffect,
    ::testing::Values(
        EffectCase{"speed A06", 'A', 0x06, "A06"}, EffectCase{"jump B02", 'B', 0x02, "B02"},
        EffectCase{"break C21", 'C', 0x21, "C21"}, EffectCase{"slide D04", 'D', 0x04, "D04"},
        EffectCase{"slide D40", 'D', 0x40, "D40"}, EffectCase{"slide D0F", 'D', 0x0F, "D0F"},
        EffectCase{"slide DF0", 'D', 0xF0, "DF0"}, EffectCase{"fine up D3F", 'D', 0x3F, "D3F"},
        EffectCase{"fine down DF2", 'D', 0xF2, "DF2"}, EffectCase{"porta down E20", 'E', 0x20, "E20"},
        EffectCase{"fine down EF3", 'E', 0xF3, "EF3"}, EffectCase{"extra fine EE3", 'E', 0xE3, "EE3"},
        EffectCase{"porta up F10", 'F', 0x10, "F10"}, EffectCase{"fine up FF2", 'F', 0xF2, "FF2"},
        EffectCase{"extra fine FE1", 'F', 0xE1, "FE1"}, EffectCase{"tone porta G20", 'G', 0x20, "G20"},
        EffectCase{"vibrato H48", 'H', 0x48, "H48"}, EffectCase{"tremor I31", 'I', 0x31, "I31"},
        EffectCase{"arpeggio J37", 'J', 0x37, "J37"}, EffectCase{"K02", 'K', 0x02, "K02"},
        EffectCase{"L02", 'L', 0x02, "L02"}, EffectCase{"offset O10", 'O', 0x10, "O10"},
        EffectCase{"retrigger Q05", 'Q', 0x05, "Q05"}, EffectCase{"tremolo R44", 'R', 0x44, "R44"},
        EffectCase{"glissando S11", 'S', 0x11, "S11"}, EffectCase{"finetune S23", 'S', 0x23, "S23"},
        EffectCase{"waveform S31", 'S', 0x31, "S31"}, EffectCase{"tremolo wave S42", 'S', 0x42, "S42"},
        EffectCase{"panning S87", 'S', 0x87, "S87"}, EffectCase{"loop SB2", 'S', 0xB2, "SB2"},
        EffectCase{"cut SC3", 'S', 0xC3, "SC3"}, EffectCase{"delay SD2", 'S', 0xD2, "SD2"},
        EffectCase{"pattern delay SE1", 'S', 0xE1, "SE1"}, EffectCase{"SF0", 'S', 0xF0, "SF0"},
        EffectCase{"BPM T7D", 'T', 0x7D, "T7D"}, EffectCase{"fine vibrato U22", 'U', 0x22, "U22"},
        EffectCase{"global volume V30", 'V', 0x30, "V30"}, EffectCase{"panning X40", 'X', 0x40, "X40"},
        EffectCase{"X80 is S8F", 'X', 0x80, "S8F"}, EffectCase{"Z05 is S85", 'Z', 0x05, "S85"},
        EffectCase{"dropped M", 'M', 0x10, "..."}),
    zv::names::ByWhat());

// A cell written out by hand and the four texts it must give. No converter runs, so a case can
// also hold values that a load does not produce.
struct FieldCase {
  const char* what;
  // Selects the notation: a stored instrument 10 reads 0B in XM but 11 in S3M, which counts in
  // decimal.
  std::uint8_t format;
  // FFh marks an empty note, instrument or volume, and 7Fh an empty effect. The first case relies
  // on the default values of Cell to mean the same.
  zp::Cell cell;
  // Volume comes before effect here, while the cell lists its effect code and parameter before the
  // volume byte.
  CellText shown;
};

class CellFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CellFields, ReadAsTheTrackerWritesThem) {
  const FieldCase& c = GetParam();
  const CellText t = cellText(c.cell, c.format);
  EXPECT_EQ(t.note, c.shown.note);
  EXPECT_EQ(t.instrument, c.shown.instrument);
  // XM volume bytes are stored 10h below the file's. A slide down by 3 is 63h in the file, 53h in
  // the cell and -3 on screen; a file byte of 05h wraps round to F5h and shows as empty.
  EXPECT_EQ(t.volume, c.shown.volume);
  // A code without a letter in the format gives a question mark but keeps its parameter, so 26h
  // with 12h reads ?12.
  EXPECT_EQ(t.effect, c.shown.effect);
}

// Cells as the loads store them: note, instrument (0-based), effect code,
// parameter, volume byte.
INSTANTIATE_TEST_SUITE_P(
    Fields, CellFields,
    ::testing::Values(
        FieldCase{"empty XM", zp::kFormatXm, {}, {"...", "..", "..", "..."}},
        FieldCase{"XM key off and hex instrument", zp::kFormatXm, {zp::kKeyOff, 10, 0x7F, 0, 0x40}, {"===", "0B", "40", "..."}},
        FieldCase{"XM sharp note", zp::kFormatXm, {0x26, 0, 0x7F, 0, 0xFF}, {"F#2", "01", "..", "..."}},
        FieldCase{"XM volume slide down", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0x53}, {"...", "..", "-3", "..."}},
        FieldCase{"XM volume slide up", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0x65}, {"...", "..", "+5", "..."}},
        FieldCase{"XM fine down", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0x72}, {"...", "..", "D2", "..."}},
        FieldCase{"XM fine up", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0x81}, {"...", "..", "U1", "..."}},
        FieldCase{"XM vibrato speed", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0x94}, {"...", "..", "S4", "..."}},
        FieldCase{"XM vibrato depth", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0xA4}, {"...", "..", "V4", "..."}},
        FieldCase{"XM panning", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0xB8}, {"...", "..", "P8", "..."}},
        FieldCase{"XM pan slide left", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0xC2}, {"...", "..", "L2", "..."}},
        FieldCase{"XM pan slide right", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0xD2}, {"...", "..", "R2", "..."}},
        FieldCase{"XM tone porta", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0xE3}, {"...", "..", "M3", "..."}},
        FieldCase{"XM volume byte below 10h", zp::kFormatXm, {0xFF, 0xFF, 0x7F, 0, 0xF5}, {"...", "..", "..", "..."}},
        FieldCase{"S3M note off and decimal", zp::kFormatS3m, {zp::kKeyOff, 10, 0x7F, 0, 0x40}, {"^^^", "11", "64", "..."}},
        FieldCase{"S3M note", zp::kFormatS3m, {0x5B, 0, 0x7F, 0, 0x00}, {"B-5", "01", "00", "..."}},
        FieldCase{"MOD volume byte is C", zp::kFormatMod, {0x40, 30, 0x7F, 0, 0x20}, {"C-4", "1F", "", "C20"}},
        FieldCase{"note past B", zp::kFormatXm, {0x4C, 0xFF, 0x7F, 0, 0xFF}, {"???", "..", "..", "..."}},
        FieldCase{"a code the load never makes", zp::kFormatMod, {0xFF, 0xFF, 0x26, 0x12, 0xFF}, {"...", "..", "", "?12"}}),
    zv::names::ByWhat());

}  // namespace
}  // namespace gf1play
