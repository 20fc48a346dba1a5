/*
 * Shows the song's rows in two steps. takePatternWindow copies the position, the mutes and the
 * unpacked rows out of the player and emulated memory with interrupts off; drawPattern then builds
 * the picture from that copy and the header's view, without touching the player. The two share the
 * numbering of rows: rows[0] is the pattern's row firstRow.
 */
#include "gf1play/pattern_view.h"

#include <algorithm>
#include <cstdio>

#include "gf1play/cell_notation.h"
#include "player/engine/player_control.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

constexpr unsigned kRowNumberWidth = 4;  // the marker and three digits
// The header's three lines, the channel heading and the keys.
constexpr unsigned kFixedLines = 5;

// The end of the pattern store's filled part: rows are walked below it only.
std::uint32_t patternStoreEnd(const zp::ModulePlayer& p) {
  const zp::MemoryBlock& block = p.loader.patternStore;
  // With no segment the end is 0, so every address counts as past it and the rows stay empty.
  return block.segment ? block.start() + std::min(p.loader.patternStoreSize, block.bytes) : 0;
}

void putField(PictureLine& line, const std::string& text, Style style, bool muted) {
  // Only dots, or no text at all, counts as empty.
  const bool empty = text.find_first_not_of('.') == std::string::npos;
  line.put(text, empty || muted ? Style::Empty : style);
}

void putCell(PictureLine& line, const zp::Cell& cell, std::uint8_t formatCode, bool muted) {
  const CellText t = cellText(cell, formatCode);
  putField(line, t.note, Style::Note, muted);
  line.put(" ");
  putField(line, t.instrument, Style::Instrument, muted);
  line.put(" ");
  if (hasVolumeColumn(formatCode)) {
    putField(line, t.volume, Style::Volume, muted);
    line.put(" ");
  }
  putField(line, t.effect, Style::Effect, muted);
}

}  // namespace

PatternWindow takePatternWindow(zv::Machine& machine, const zp::ModulePlayer& player, unsigned around) {
  PatternWindow w;
  zv::InterruptsOff off(machine);
  const zp::SongHeader& song = player.song;
  w.formatCode = song.formatCode;
  w.channels = std::min<unsigned>(song.channelCount, zp::kMaxChannels);
  w.order = player.state.currentOrder;
  if (w.order >= song.orderList.size()) return w;
  w.pattern = song.orderList[w.order];
  // The song stores the number of the last row: 63 means 64 rows.
  w.rowCount = song.patternLastRow[w.pattern] + 1u;
  w.row = std::min<unsigned>(player.state.currentRow, w.rowCount - 1);
  // Tested before subtracting, as the numbers are unsigned: row 3 with 8 around starts at 0, row
  // 40 at 32.
  w.firstRow = w.row > around ? w.row - around : 0;
  const unsigned last = std::min(w.rowCount - 1, w.row + around);
  for (unsigned k = 0; k < w.channels; ++k) {
    w.muted.push_back(zp::GetChannelMuted(player, static_cast<std::uint16_t>(k)) != 0);
  }
  w.rows.resize(last - w.firstRow + 1);
  const zv::Memory& memory = machine.memory();
  const std::uint32_t end = patternStoreEnd(player);
  std::uint32_t at =
      zp::locatePatternRow(memory, song, static_cast<std::uint8_t>(w.pattern), static_cast<std::uint16_t>(w.firstRow), end);
  for (zp::RowBuffer& row : w.rows) {
    row.clear();
    // A null pattern, or one cut short by the store's end, has empty rows.
    if (at == 0 || at >= end) continue;
    // Each call gives the address of the row after, so the rows must be unpacked in order and only
    // the first is located.
    at = zp::unpackRow(memory, at, end, row);
  }
  return w;
}

unsigned channelsThatFit(std::uint8_t formatCode, unsigned width) {
  // One column more than the cell, for the bar in front of it.
  const auto column = static_cast<unsigned>(cellWidth(formatCode)) + 1;
  return std::max(1u, width > kRowNumberWidth ? (width - kRowNumberWidth) / column : 0u);
}

TextPicture drawPattern(const PlayerView& header, const PatternWindow& w, unsigned width, unsigned height,
                        unsigned& firstChannel) {
  TextPicture pic = TextPicture::fromText(drawHeader(header));
  if (!pic.lines.empty()) pic.lines.front().styles.assign(pic.lines.front().text.size(), static_cast<char>(Style::Title));
  const unsigned shown = std::min(channelsThatFit(w.formatCode, width), w.channels);
  // shown is at most the channel count, so this cannot wrap. With 8 channels and 6 shown, a
  // firstChannel of 7 becomes 2, and the caller's variable keeps that value.
  firstChannel = std::min(firstChannel, w.channels - shown);
  const std::size_t cell = cellWidth(w.formatCode);

  PictureLine& heading = pic.add("row", Style::Title);
  // "row" and this space fill the four columns that the marker and row number take below.
  heading.put(" ");
  for (unsigned k = firstChannel; k < firstChannel + shown; ++k) {
    char name[24];
    std::snprintf(name, sizeof name, "%u%s", k + 1, w.muted[k] ? " muted" : "");
    std::string text = name;
    // Pads or cuts the heading to the cell's width, so the bars line up with those of the rows.
    text.resize(cell, ' ');
    heading.put("|");
    heading.put(text, w.muted[k] ? Style::Muted : Style::Title);
  }

  // The playing row stays in the middle of the lines the rows have.
  const unsigned rowLines = std::max(1u, height > kFixedLines ? height - kFixedLines : 1u);
  // Signed, because it goes below 0 near the pattern's start: row 2 with 20 lines gives -8, and
  // the first eight lines stay blank.
  const int top = static_cast<int>(w.row) - static_cast<int>(rowLines / 2);
  for (unsigned i = 0; i < rowLines; ++i) {
    const int r = top + static_cast<int>(i);
    // Added before the range test, so a line without a row still takes its place and the keys stay
    // at the bottom.
    PictureLine& line = pic.add();
    if (r < static_cast<int>(w.firstRow) || r >= static_cast<int>(w.firstRow + w.rows.size())) continue;
    const auto row = static_cast<unsigned>(r);
    char number[8];
    std::snprintf(number, sizeof number, "%c%3u", row == w.row ? '>' : ' ', row);
    line.put(number);
    for (unsigned k = firstChannel; k < firstChannel + shown; ++k) {
      line.put("|");
      putCell(line, w.rows[row - w.firstRow].cells[k], w.formatCode, w.muted[k]);
    }
    if (row == w.row) line.markCursorRow();
  }

  char keys[96];
  if (shown < w.channels) {
    std::snprintf(keys, sizeof keys, "v view  < > channels %u-%u of %u  space pause  q quit", firstChannel + 1,
                  firstChannel + shown, w.channels);
  } else {
    std::snprintf(keys, sizeof keys, "v view  space pause  q quit");
  }
  pic.add(keys);
  return pic;
}

}  // namespace gf1play
