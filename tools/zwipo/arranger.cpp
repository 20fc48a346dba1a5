/*
 * Builds one pattern by laying tracks over each other in a shared grid of cells. Each track's text
 * is spread over the rows, its symbols or tokens become cells through the notation parser, and
 * merge() puts them into the grid, where later layers win field by field. Mistakes go as messages
 * into the caller's error list and work goes on where it can, so one run can report several.
 */
#include "arranger.h"

#include <optional>
#include <sstream>

#include "notation.h"

namespace zv::zwipo {

namespace {

class Arrangement {
 public:
  Arrangement(const PatternScore& score, int channels, std::vector<std::string>& errors)
      : score_(score), pattern_(score.rows, channels), errors_(errors) {}

  Pattern run() {
    // Checked before steps() runs, because that resizes its text to the row count and a negative
    // number would become a huge size.
    if (score_.rows < 1 || score_.rows > 256) {
      fail("row count outside 1..256");
      return pattern_;
    }
    // Chord tracks look up these chords, so they are read first. The order after that decides who
    // wins on a shared cell: lines over chord tracks over drums, and patches last.
    readChords();
    for (const DrumTrack& t : score_.drums) drums(t);
    for (const ChordTrack& t : score_.parts) chordTrack(t);
    for (const Line& l : score_.lines) line(l);
    for (const Patch& p : score_.patches) patch(p);
    return pattern_;
  }

 private:
  void fail(const std::string& what) { errors_.push_back(std::string(score_.name) + ": " + what); }

  bool channelOk(int channel) {
    if (channel >= 0 && channel < pattern_.channels) return true;
    fail("channel " + std::to_string(channel) + " outside the song");
    return false;
  }

  // Fields the new cell has replace those of the cell already there.
  void merge(int row, int channel, const Cell& c) {
    Cell& cell = pattern_.at(row, channel);
    // A new note brings its instrument along even when that is zero, so a note reached by tone
    // portamento does not keep the number of the note it replaces.
    if (c.note) {
      cell.note = c.note;
      cell.instrument = c.instrument;
    } else if (c.instrument) {
      cell.instrument = c.instrument;
    }
    if (c.volume) cell.volume = c.volume;
    // Effect and parameter move as a pair. Arpeggio is effect 0, so testing the effect alone would
    // lose 037.
    if (c.effect || c.param) {
      cell.effect = c.effect;
      cell.param = c.param;
    }
  }

  // A '.' or an unknown name still takes an entry, so the chords after it stay on their own bars.
  void readChords() {
    std::istringstream in{std::string(score_.chords)};
    std::string name;
    while (in >> name) {
      if (name == ".") {
        chords_.emplace_back();
      } else if (auto c = parseChord(name)) {
        chords_.push_back(*c);
      } else {
        fail("unknown chord " + name);
        chords_.emplace_back();
      }
    }
    // A shortened last bar may have a chord too: 40 rows allow three, as 48 is not above 55, but a
    // fourth gives 64 and fails.
    if (static_cast<int>(chords_.size()) * rowsPerBar > score_.rows + rowsPerBar - 1) fail("more chords than bars");
  }

  const Chord* chordAt(int row) const {
    const auto bar = static_cast<std::size_t>(row / rowsPerBar);
    return bar < chords_.size() && chords_[bar] ? &*chords_[bar] : nullptr;
  }

  // Steps without spaces and bar lines; one bar repeats over the pattern.
  std::optional<std::string> steps(std::string_view text, const std::string& what) {
    std::string s;
    for (char c : text)
      if (c != ' ' && c != '|') s += c;
    // The bar is appended until the rows are covered and the surplus is cut: for 40 rows the text
    // grows to 32, then 48, and is trimmed to 40.
    if (static_cast<int>(s.size()) == rowsPerBar) {
      std::string bar = s;
      while (static_cast<int>(s.size()) < score_.rows) s += bar;
      s.resize(static_cast<std::size_t>(score_.rows));
    }
    if (static_cast<int>(s.size()) != score_.rows) {
      fail(what + ": " + std::to_string(s.size()) + " steps, not 16 or the pattern's rows");
      return std::nullopt;
    }
    return s;
  }

  void drums(const DrumTrack& t) {
    if (!channelOk(t.channel)) return;
    const std::string what = "drums on channel " + std::to_string(t.channel);
    auto s = steps(t.steps, what);
    if (!s) return;
    for (int row = 0; row < score_.rows; ++row) {
      const char symbol = (*s)[static_cast<std::size_t>(row)];
      if (symbol == '.') continue;
      const Hit* hit = nullptr;
      for (const Hit& h : *t.lane)
        if (h.symbol == symbol) hit = &h;
      auto cell = hit ? parseCell(hit->cell, hit->instrument) : std::nullopt;
      if (!cell) {
        fail(what + ": no hit for '" + std::string(1, symbol) + "'");
        continue;
      }
      merge(row, t.channel, *cell);
    }
  }

  // With Am and anchor E-4 (52) the root is 57, so '3' gives 60 and '5' gives 64. The result may
  // leave the range of playable notes; chordTrack() checks that.
  std::optional<int> figureNote(char symbol, const Chord& chord, int anchor) {
    const int root = rootInWindow(chord, anchor);
    const auto& iv = chord.intervals;
    switch (symbol) {
      case '1': return root;
      case '3': return root + iv.at(0);
      case '5': return root + iv.at(1);
      case '7': return root + (iv.size() > 2 ? iv[2] : 12);
      case '8': return root + 12;
      case 'a': return root;
      case 'L': return padVoices(chord, anchor).lower;
      case 'H': return padVoices(chord, anchor).upper;
      default: return std::nullopt;
    }
  }

  static std::string noteName(int n) {
    static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    std::string name = names[n % 12];
    name += static_cast<char>('0' + n / 12);
    return name;
  }

  // Each figure is turned back into token text for parseCell(), so the added note parts and the
  // instrument rule work as they do in a line.
  void chordTrack(const ChordTrack& t) {
    if (!channelOk(t.channel)) return;
    const std::string what = "chord track on channel " + std::to_string(t.channel);
    auto anchor = parseNoteName(t.anchor);
    auto s = steps(t.figure, what);
    if (!anchor) fail(what + ": bad anchor");
    if (!anchor || !s) return;
    std::optional<Cell> arpeggio;
    for (int row = 0; row < score_.rows; ++row) {
      if (row % rowsPerBar == 0) arpeggio.reset();
      const char symbol = (*s)[static_cast<std::size_t>(row)];
      const Chord* chord = chordAt(row);
      // A bar without a chord writes nothing, not even the key-off of '='.
      if (symbol == '.' || symbol == '-' || !chord) {
        if (symbol == '.' && arpeggio && chord) merge(row, t.channel, *arpeggio);
        if (symbol == '-') arpeggio.reset();
        continue;
      }
      arpeggio.reset();
      std::string token;
      if (symbol == '=') {
        token = "==";
      } else if (auto n = figureNote(symbol, *chord, *anchor); n && *n >= 0 && *n < 96) {
        token = noteName(*n);
        if (!t.noteParts.empty()) {
          token += ':';
          token += t.noteParts;
        }
      } else {
        fail(what + ": figure '" + std::string(1, symbol) + "' gives no note at row " + std::to_string(row));
        continue;
      }
      auto cell = parseCell(token, t.instrument);
      if (!cell) {
        fail(what + ": bad note parts " + token);
        continue;
      }
      if (symbol == 'a') {
        // Arpeggio plays root, root + x and root + y in turn on the ticks of each row.
        const auto& iv = chord->intervals;
        Cell fx;
        // The third goes into the high digit and the fifth into the low one: Am with intervals 3
        // and 7 gives 0x37. fx has no note, so repeating it on '.' rows does not strike the note
        // again.
        fx.param = static_cast<std::uint8_t>((iv.at(0) & 15) << 4 | (iv.at(1) & 15));
        cell->effect = 0;
        cell->param = fx.param;
        arpeggio = fx;
      }
      merge(row, t.channel, *cell);
    }
  }

  void line(const Line& l) {
    if (!channelOk(l.channel)) return;
    const std::string what = "line on channel " + std::to_string(l.channel);
    std::string text;
    for (char c : l.text) {
      if (c == '|') text += " | ";
      else text += c;
    }
    std::istringstream in{text};
    std::string token;
    int row = 0;
    int inBar = 0;
    while (in >> token) {
      if (token == "|") {
        // A wrong count is reported but the row is not adjusted, so later bars stay shifted by the
        // difference.
        if (inBar != rowsPerBar) fail(what + ": bar ending at row " + std::to_string(row) + " has " + std::to_string(inBar) + " cells");
        inBar = 0;
        continue;
      }
      if (row >= score_.rows) {
        fail(what + ": more cells than rows");
        return;
      }
      if (auto cell = parseCell(token, l.instrument))
        merge(row, l.channel, *cell);
      else
        fail(what + ": bad token '" + token + "' at row " + std::to_string(row));
      ++row;
      ++inBar;
    }
    // A line may stop before the pattern does, but only after a full bar; zero follows a closing
    // bar line or an empty text.
    if (inBar != 0 && inBar != rowsPerBar) fail(what + ": last bar has " + std::to_string(inBar) + " cells");
  }

  void patch(const Patch& p) {
    if (!channelOk(p.channel)) return;
    auto rows = parseRows(p.rows, score_.rows);
    // With track instrument 0, a note in a patch has no instrument unless the token names one with
    // an 'i' part.
    auto cell = parseCell(p.cell, 0);
    if (!rows || !cell) {
      fail("bad patch '" + std::string(p.cell) + "' on rows " + std::string(p.rows));
      return;
    }
    for (int r : *rows) merge(r, p.channel, *cell);
  }

  const PatternScore& score_;
  Pattern pattern_;
  std::vector<std::string>& errors_;
  std::vector<std::optional<Chord>> chords_;
};

}  // namespace

Pattern arrange(const PatternScore& score, int channels, std::vector<std::string>& errors) {
  return Arrangement(score, channels, errors).run();
}

}  // namespace zv::zwipo
