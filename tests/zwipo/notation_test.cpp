/*
 * Tests the text notation for music from single tokens up to whole patterns. parseCell turns a
 * token into a cell; parseChord, rootInWindow and padVoices turn chord names into pitches; arrange
 * combines drums, parts, lines and patches into a Pattern and reports mistakes through an error
 * list. The arranger tests check that list before they rely on anything else.
 */
#include "notation.h"

#include <gtest/gtest.h>

#include "arranger.h"

namespace zv::zwipo {
namespace {

TEST(ScoreNotation, TokensBecomeCells) {
  // Cells hold note, instrument, volume, effect and parameter, with 0 for an absent field. Notes
  // count from 1 at C-0, so C-4 is 4 * 12 + 1 = 49. Volume digits are hexadecimal on a base of
  // 0x10: v20 gives 0x30. The default instrument, 3 here, is filled in only beside a note, and not
  // when the token asks for tone portamento, as 302 and vm8 do.
  struct Case {
    const char* token;
    Cell cell;
  } cases[] = {
      {".", {}},
      {"C-4", {49, 3, 0, 0, 0}},
      {"B-7", {96, 3, 0, 0, 0}},
      {"C#0", {2, 3, 0, 0, 0}},
      {"==", {keyOffNote, 0, 0, 0, 0}},
      {"A-4:v20", {58, 3, 0x30, 0, 0}},
      {"v40", {0, 0, 0x50, 0, 0}},
      {"vp4", {0, 0, 0xC4, 0, 0}},
      {"vu2", {0, 0, 0x92, 0, 0}},
      {"v-F", {0, 0, 0x6F, 0, 0}},
      {"453", {0, 0, 0, 4, 0x53}},
      {"D00", {0, 0, 0, 13, 0}},
      {"E-5:302", {65, 0, 0, 3, 0x02}},  // tone portamento keeps the playing sample
      {"E-5:vm8", {65, 0, 0xF8, 0, 0}},
      {"G-4:i9:ED3", {56, 9, 0, 14, 0xD3}},
      {"C-5:037", {61, 3, 0, 0, 0x37}},
  };
  for (const Case& c : cases) {
    auto cell = parseCell(c.token, 3);
    ASSERT_TRUE(cell) << c.token;
    EXPECT_EQ(*cell, c.cell) << c.token;
  }
}

TEST(ScoreNotation, MalformedTokensAreRefused) {
  // Among these, v41 is one above the highest volume, and C-4:C-5 and 453:A01 give the same field
  // twice.
  for (const char* bad : {"", "H-4", "E#4", "C-8", "C-4:", "C-4:C-5", "v41", "vz1", "453:A01", "000", "i0", "c-4", "G"})
    EXPECT_FALSE(parseCell(bad, 1)) << bad;
}

TEST(ScoreNotation, ChordsAndVoicings) {
  auto am = parseChord("Am");
  auto e7 = parseChord("E7");
  auto bb = parseChord("Bb");
  ASSERT_TRUE(am && e7 && bb);
  EXPECT_EQ(am->root, 9);
  EXPECT_EQ(am->intervals, (std::vector<int>{3, 7}));
  EXPECT_EQ(e7->intervals, (std::vector<int>{4, 7, 10}));
  EXPECT_EQ(bb->root, 10);
  EXPECT_FALSE(parseChord("H"));
  EXPECT_FALSE(parseChord("Ammaj"));

  // Pitches here count from 0 at C-0, one less than in a cell: A-3 is 45, not 46. The result is
  // the first root at or above the given pitch.
  EXPECT_EQ(rootInWindow(*am, 41), 45);  // from F-3: A-3
  EXPECT_EQ(rootInWindow(*am, 45), 45);
  EXPECT_EQ(rootInWindow(*am, 46), 57);  // from A#3: A-4
  struct Voicing {
    const char* chord;
    int lower, upper;
  } voicings[] = {{"Am", 60, 64}, {"F", 57, 60}, {"C", 55, 64}, {"G", 59, 62}, {"E", 56, 59}, {"Dm", 57, 65}};
  for (const Voicing& v : voicings) {
    // In these cases the voices are the chord's third and fifth, each in the octave nearest 60,
    // lower one first. For C, E lands on 64 and G on 55, so the fifth is below.
    const VoicePair p = padVoices(*parseChord(v.chord), 60);
    EXPECT_EQ(p.lower, v.lower) << v.chord;
    EXPECT_EQ(p.upper, v.upper) << v.chord;
  }
}

TEST(ScoreArranger, TracksFollowTheChords) {
  // The score keeps a pointer to this lane, so it must outlive the call to arrange.
  const Lane lane = {{'x', 1, "C-4"}, {'g', 1, "C-4:v10"}};
  PatternScore score{
      .name = "test",
      .chords = "Am F",
      .drums = {{0, &lane, "x...g..........."}},
      .parts = {{1, 4, "F-1", "1..8=..........."}, {2, 6, "E-4", "a..-a...........", "v12"}},
      .lines = {{3, 5, "A-4 . . . 453 . . . . . . . . . . . | E-5:302 . . . . . . . . . . . . . . ."}},
      .patches = {{3, "17-18", "A01"}},
      .rows = 32,
  };
  std::vector<std::string> errors;
  const Pattern p = arrange(score, 4, errors);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(p.at(0, 0), (Cell{49, 1, 0, 0, 0}));
  EXPECT_EQ(p.at(4, 0), (Cell{49, 1, 0x20, 0, 0}));
  EXPECT_EQ(p.at(16, 0), (Cell{49, 1, 0, 0, 0}));  // one bar of steps repeats
  // Step 1 is the chord root found from F-1 upwards, A-1 = 12 + 9 + 1 = 22; step 8 is the octave
  // above, 34.
  EXPECT_EQ(p.at(0, 1), (Cell{22, 4, 0, 0, 0}));
  EXPECT_EQ(p.at(3, 1), (Cell{34, 4, 0, 0, 0}));
  EXPECT_EQ(p.at(4, 1), (Cell{keyOffNote, 0, 0, 0, 0}));
  EXPECT_EQ(p.at(16, 1).note, 18);  // F-1
  EXPECT_EQ(p.at(0, 2), (Cell{58, 6, 0x22, 0, 0x37}));  // A-4 with the minor arpeggio
  EXPECT_EQ(p.at(2, 2), (Cell{0, 0, 0, 0, 0x37}));      // kept on the following rows
  EXPECT_EQ(p.at(3, 2), Cell{});                        // until '-'
  EXPECT_EQ(p.at(16, 2), (Cell{54, 6, 0x22, 0, 0x47}));  // F-4, major
  EXPECT_EQ(p.at(5, 2), (Cell{0, 0, 0, 0, 0x37}));
  EXPECT_EQ(p.at(16, 3), (Cell{65, 0, 0, 3, 0x02}));
  // The patch rows 17-18 count from 0 and include both ends, so row 19 is empty again.
  EXPECT_EQ(p.at(17, 3), (Cell{0, 0, 0, 0x0A, 0x01}));
  EXPECT_EQ(p.at(19, 3), Cell{});
}

TEST(ScoreArranger, MistakesAreReportedWithTheirPlace) {
  const Lane lane = {{'x', 1, "C-4"}};
  const std::vector<PatternScore> broken = {
      {.name = "a", .chords = "Am", .drums = {{0, &lane, "x..y............"}}},           // no such hit
      {.name = "b", .chords = "Am", .drums = {{0, &lane, "x..."}}},                       // neither a bar nor the pattern
      {.name = "c", .chords = "Xm", .parts = {{0, 4, "F-1", "1..............."}}},        // unknown chord
      {.name = "d", .chords = "Am", .lines = {{0, 5, "A-4 . . | C-5"}}},                  // short bar
      {.name = "e", .chords = "Am", .lines = {{0, 5, "A-4 Q-4"}}},                        // bad token
      {.name = "f", .chords = "Am", .patches = {{0, "10-70", "A01"}}},                    // rows outside
      {.name = "g", .chords = "Am", .parts = {{9, 4, "F-1", "1..............."}}},        // no such channel
      {.name = "h", .chords = "Am", .parts = {{0, 4, "B-7", "8..............."}}},        // above B-7
  };
  for (const PatternScore& s : broken) {
    // A fresh list for each score, so that an earlier message cannot satisfy a later case.
    std::vector<std::string> errors;
    arrange(s, 4, errors);
    ASSERT_FALSE(errors.empty()) << s.name;
    EXPECT_EQ(errors.front().rfind(std::string(s.name) + ": ", 0), 0u) << errors.front();
  }
}

}  // namespace
}  // namespace zv::zwipo
