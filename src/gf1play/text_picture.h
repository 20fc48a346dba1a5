#pragma once
// A view's picture as the terminal shows it: lines of text, one column per
// character (plain ASCII), and beside each line a style per column that a
// terminal with colours turns into its attributes. A picture is built from
// state alone, so it can be checked without a terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gf1play {

// What a column shows; the terminal chooses how each looks.
enum class Style : std::uint8_t {
  Plain,
  Title,       // the song's name, a view's headings
  Empty,       // an empty field of a cell
  Note,
  Instrument,
  Volume,
  Effect,
  Bar,         // a level or volume bar
  Muted,
  SampleA,     // a sample in the card's memory map, alternating with SampleB
  SampleB,
  Voice,       // where a voice reads in the map
};
// Added to a column's style on the row that plays.
constexpr std::uint8_t kCursorRow = 0x80;

struct PictureLine {
  std::string text;
  std::string styles;  // one byte per column: a Style, with kCursorRow on the playing row

  void put(std::string_view s, Style style = Style::Plain);
  // Raises every column to the playing row's look.
  void markCursorRow();
  bool operator==(const PictureLine&) const = default;
};

struct TextPicture {
  std::vector<PictureLine> lines;

  PictureLine& add(std::string_view text = {}, Style style = Style::Plain);
  // Every line of a plain text, split at '\n' (a last empty line left out).
  static TextPicture fromText(std::string_view text);
  // The text alone, a '\n' after each line.
  std::string text() const;
};

}  // namespace gf1play
