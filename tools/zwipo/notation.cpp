/*
 * Parses the score's short texts into numbers and cells, and works out chord notes. The parsers
 * return an empty optional for malformed text and leave the message to the caller. parseCell()
 * cuts a token at its colons and hands each part to applyPart(), which fills one field; the
 * instrument is settled last. padVoices() needs a chord with at least two intervals, which
 * parseChord() provides.
 */
#include "notation.h"

#include <cstdlib>
#include <string>

namespace zv::zwipo {

namespace {

std::optional<int> pitchClass(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return std::nullopt;
  }
}

// Upper case only, which keeps 'd' free as a volume command: vd2 is a slide, while vD2 is read as
// a hex byte and refused.
std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<int> hexByte(std::string_view s) {
  if (s.size() != 2) return std::nullopt;
  auto hi = hexDigit(s[0]);
  auto lo = hexDigit(s[1]);
  if (!hi || !lo) return std::nullopt;
  return *hi * 16 + *lo;
}

std::optional<int> effectType(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return std::nullopt;
}

// At most three digits, so the value stays below 1000 and cannot overflow.
std::optional<int> decimal(std::string_view s) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Volume-column commands: letter after 'v' -> high nibble of the byte.
std::optional<std::uint8_t> volumeCommand(char c) {
  switch (c) {
    case '-': return 0x60;
    case '+': return 0x70;
    case 'd': return 0x80;
    case 'u': return 0x90;
    case 's': return 0xA0;
    case 'v': return 0xB0;
    case 'p': return 0xC0;
    case 'l': return 0xD0;
    case 'r': return 0xE0;
    case 'm': return 0xF0;
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> volumePart(std::string_view p) {
  if (p.size() != 3 || p[0] != 'v') return std::nullopt;
  if (auto v = hexByte(p.substr(1))) {
    if (*v > 0x40) return std::nullopt;
    // Set volume starts at 0x10, so v20 becomes 0x30 and even v00 differs from zero, the empty
    // column.
    return static_cast<std::uint8_t>(0x10 + *v);
  }
  auto command = volumeCommand(p[1]);
  auto amount = hexDigit(p[2]);
  if (!command || !amount) return std::nullopt;
  return static_cast<std::uint8_t>(*command | *amount);
}

bool slidesToNote(const Cell& c) {
  return c.effect == 0x3 || c.effect == 0x5 || (c.volume & 0xF0) == 0xF0;
}

// One part of a token into the cell; false when it is malformed or repeats a field.
bool applyPart(std::string_view p, Cell& cell, int& instrument) {
  if (p == "==") {
    if (cell.note) return false;
    cell.note = keyOffNote;
    return true;
  }
  if (auto n = parseNoteName(p)) {
    if (cell.note) return false;
    cell.note = static_cast<std::uint8_t>(*n + 1);
    return true;
  }
  if (p.size() >= 2 && p[0] == 'i') {
    auto v = decimal(p.substr(1));
    if (!v || *v < 1 || *v > 128) return false;
    instrument = *v;
    return true;
  }
  if (p.size() == 3 && p[0] == 'v') {
    auto v = volumePart(p);
    if (!v || cell.volume) return false;
    cell.volume = *v;
    return true;
  }
  if (p.size() == 3) {
    auto type = effectType(p[0]);
    auto param = hexByte(p.substr(1));
    // An arpeggio such as 037 stores effect 0 and shows only in its parameter, so both fields are
    // tested to spot a second effect.
    if (!type || !param || cell.effect || cell.param) return false;
    cell.effect = static_cast<std::uint8_t>(*type);
    cell.param = static_cast<std::uint8_t>(*param);
    return *type != 0 || *param != 0;  // "000" would store nothing
  }
  return false;
}

}  // namespace

std::optional<int> parseNoteName(std::string_view text) {
  if (text.size() != 3) return std::nullopt;
  auto pc = pitchClass(text[0]);
  if (!pc || (text[1] != '-' && text[1] != '#') || text[2] < '0' || text[2] > '7') return std::nullopt;
  if (text[1] == '#' && (text[0] == 'E' || text[0] == 'B')) return std::nullopt;
  return (text[2] - '0') * 12 + *pc + (text[1] == '#' ? 1 : 0);
}

std::optional<Chord> parseChord(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto pc = pitchClass(text[0]);
  if (!pc) return std::nullopt;
  int root = *pc;
  std::string_view rest = text.substr(1);
  if (!rest.empty() && (rest[0] == '#' || rest[0] == 'b')) {
    // A flat adds 11 instead of taking 1 away, so the root cannot go negative: Bb is 11 + 11 = 22,
    // and 22 % 12 = 10.
    root = (root + (rest[0] == '#' ? 1 : 11)) % 12;
    rest.remove_prefix(1);
  }
  struct Quality {
    std::string_view name;
    std::vector<int> intervals;
  };
  static const Quality qualities[] = {
      {"", {4, 7}},          {"m", {3, 7}},          {"7", {4, 7, 10}},   {"m7", {3, 7, 10}},
      {"maj7", {4, 7, 11}},  {"sus4", {5, 7}},       {"sus2", {2, 7}},
  };
  for (const Quality& q : qualities)
    if (rest == q.name) return Chord{root, q.intervals};
  return std::nullopt;
}

std::optional<Cell> parseCell(std::string_view token, std::uint8_t trackInstrument) {
  if (token == ".") return Cell{};
  if (token.empty()) return std::nullopt;
  Cell cell;
  int instrument = trackInstrument;
  std::size_t start = 0;
  // The test includes the token's end, so a trailing ':' yields an empty part, which applyPart()
  // refuses.
  while (start <= token.size()) {
    const std::size_t end = std::min(token.find(':', start), token.size());
    if (!applyPart(token.substr(start, end - start), cell, instrument)) return std::nullopt;
    start = end + 1;
  }
  // Decided after the loop because parts may come in any order: a slide written after the note
  // still keeps the instrument out.
  if (cell.note && cell.note != keyOffNote && !slidesToNote(cell)) cell.instrument = static_cast<std::uint8_t>(instrument);
  return cell;
}

std::optional<std::vector<int>> parseRows(std::string_view text, int rowCount) {
  std::vector<int> rows;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string_view range = text.substr(start, end - start);
    const std::size_t dash = range.find('-');
    auto first = decimal(range.substr(0, dash));
    // Without a dash the range is a single row. One reversed, empty or too high range voids the
    // whole list; a row listed twice is returned twice.
    auto last = dash == std::string_view::npos ? first : decimal(range.substr(dash + 1));
    if (!first || !last || *first > *last || *last >= rowCount) return std::nullopt;
    for (int r = *first; r <= *last; ++r) rows.push_back(r);
    start = end + 1;
  }
  return rows;
}

int rootInWindow(const Chord& chord, int low) {
  // C++ remainders can be negative, hence the + 12 and the second % 12. Root 9 with low 17 gives
  // -8, then 4, so the result is 21.
  return low + ((chord.root - low) % 12 + 12) % 12;
}

// For Am around C-5 (60) the tones are pitch classes 0 and 4. The pair 52 and 60 has distance 8,
// 60 and 64 has 4, and 64 and 72 has 16, so {60, 64} wins.
VoicePair padVoices(const Chord& chord, int centre) {
  const int third = (chord.root + chord.intervals.at(0)) % 12;
  const int fifth = (chord.root + chord.intervals.at(1)) % 12;
  VoicePair best{0, 0};
  int bestDistance = 1 << 30;
  // Candidates: every third or fifth near the centre, with the other tone next above it.
  for (int lower = centre - 12; lower <= centre + 12; ++lower) {
    const int pc = ((lower % 12) + 12) % 12;
    if (pc != third && pc != fifth) continue;
    const int other = pc == third ? fifth : third;
    const int upper = lower + 1 + ((other - lower - 1) % 12 + 12) % 12;
    const int distance = std::abs(lower + upper - 2 * centre);  // twice the middle's distance
    // Strictly smaller, so on a tie the lower pair stays. The 25 notes tried span two octaves, so
    // a pair is always found.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = {lower, upper};
    }
  }
  return best;
}

}  // namespace zv::zwipo
