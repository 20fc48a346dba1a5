// Turns one pattern of the score into XM cells. A pattern is written as
// tracks, each filling one channel:
//
// - a drum track: one character per row (spaces and '|' are ignored), looked
//   up in the lane's table of hits; 16 characters repeat in every bar.
// - a chord track: one figure character per row that follows the pattern's
//   chord progression (one chord per 16-row bar):
//     1 3 5 7   root, third, fifth, seventh (the octave for a triad), with the
//               root in the octave from the track's anchor upwards
//     8         the root an octave higher
//     L H       lower / upper of the two pad voices around the anchor
//     a         the root with the chord as arpeggio effect (0xy), kept on the
//               following '.' rows of the bar
//     =         key-off;  .  nothing;  -  nothing, and ends an arpeggio
//   16 characters repeat in every bar that has a chord.
// - a line: cell tokens (see notation.h), 16 per bar, bars separated by '|'.
// - patches: a token merged over the given rows after the tracks, for effects
//   that colour a passage (tremolo, slides, the pattern break).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xm_writer.h"

namespace zv::zwipo {

constexpr int rowsPerBar = 16;

struct Hit {
  char symbol;
  std::uint8_t instrument;
  std::string_view cell;
};
using Lane = std::vector<Hit>;

struct DrumTrack {
  int channel;
  const Lane* lane;
  std::string_view steps;
};

struct ChordTrack {
  int channel;
  std::uint8_t instrument;
  std::string_view anchor;  // a note name
  std::string_view figure;
  std::string_view noteParts = {};  // token parts added to every note, e.g. "v20"
};

struct Line {
  int channel;
  std::uint8_t instrument;
  std::string_view text;
};

struct Patch {
  int channel;
  std::string_view rows;
  std::string_view cell;
};

struct PatternScore {
  std::string_view name;
  std::string_view chords;  // one name per bar, "." for a bar without chord
  std::vector<DrumTrack> drums = {};
  std::vector<ChordTrack> parts = {};
  std::vector<Line> lines = {};
  std::vector<Patch> patches = {};
  int rows = 64;
};

// The pattern, or (with messages naming the place) nothing where the score
// has a mistake.
Pattern arrange(const PatternScore& score, int channels, std::vector<std::string>& errors);

}  // namespace zv::zwipo
