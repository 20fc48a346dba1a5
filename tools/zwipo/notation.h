// The score's text notation: note names, chord names and cell tokens.
//
// A cell token is one or more parts joined by ':'
//   C-4, F#5   a note (octave 0..7); "==" is key-off
//   v20        set volume (hex 00..40) in the volume column
//   v+4 v-4    volume slide up/down by 4 per tick (volume column)
//   vu2 vd2    fine volume slide up/down once per row
//   vp4        set panning to 4 x 16; vl2 vr2 panning slide left/right
//   vs3 vv4    vibrato speed / depth; vm8 tone portamento
//   446        an effect: type 0-9/A-Z and a two-digit hex parameter
//   i7         instrument 7 instead of the track's own
// "." alone is the empty cell. A note takes the track's instrument unless it
// slides there by tone portamento (3xx, 5xy or vmX), which keeps the sample
// playing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "xm_writer.h"

namespace zv::zwipo {

// Semitone number of a note name: octave x 12 + semitone, C-0 = 0, B-7 = 95.
// The file's note byte is this number + 1.
std::optional<int> parseNoteName(std::string_view text);

struct Chord {
  int root = 0;                // pitch class, C = 0
  std::vector<int> intervals;  // semitones above the root: third, fifth[, seventh]
};

// "A", "Am", "E7", "Am7", "Fmaj7", "Dsus4", "Gsus2"; roots may carry # or b.
std::optional<Chord> parseChord(std::string_view text);

std::optional<Cell> parseCell(std::string_view token, std::uint8_t trackInstrument);

// "0-15,32,48-50" within 0..rowCount-1.
std::optional<std::vector<int>> parseRows(std::string_view text, int rowCount);

// The chord's root in the octave window [low, low + 12).
int rootInWindow(const Chord& chord, int low);

// Third and fifth of the chord as two close voices (lower, upper) whose middle
// lies nearest to centre; the bass plays the root, so together they sound the
// whole triad.
struct VoicePair {
  int lower;
  int upper;
};
VoicePair padVoices(const Chord& chord, int centre);

}  // namespace zv::zwipo
