#include "pattern_feed.h"

#include <cstdio>
#include <string>

#include "gf1play/cell_notation.h"
#include "gf1play/pattern_view.h"
#include "page_bridge.h"
#include "player/player_entry.h"

namespace zv::web {
namespace {

// More than a pattern's rows: a window this far around any row is the
// whole pattern.
constexpr unsigned kWholePattern = 256;

// One row: its number, then each channel's cell, the fields a space apart.
std::string rowLine(const gf1play::PatternWindow& w, unsigned index) {
  char number[8];
  std::snprintf(number, sizeof number, "%02X", w.firstRow + index);
  std::string line = number;
  for (unsigned k = 0; k < w.channels; ++k) {
    const gf1play::CellText c = gf1play::cellText(w.rows[index].cells[k], w.formatCode);
    line += " |" + c.note + ' ' + c.instrument;
    if (!c.volume.empty()) line += ' ' + c.volume;
    line += ' ' + c.effect;
  }
  return line;
}

}  // namespace

void sendOrders(const player::ModulePlayer& player) {
  const player::SongHeader& song = player.song;
  std::string patterns;
  for (unsigned i = 0; i < song.songLength && i < song.orderList.size(); ++i) {
    if (i) patterns += ',';
    patterns += std::to_string(song.orderList[i]);
  }
  pageOrders(patterns);
}

void PatternFeed::sendIfMoved(Machine& machine, const player::ModulePlayer& player) {
  const int order = player::GetOrder(player);
  const int row = player::GetRow(player);
  if (order == order_ && row == row_) return;
  order_ = order;
  row_ = row;
  const gf1play::PatternWindow w = gf1play::takePatternWindow(machine, player, kWholePattern);
  const double seconds = static_cast<double>(machine.now()) / 1e9;
  const int line = static_cast<int>(w.row - w.firstRow);
  // The rows go once per order: the page keeps them while the song stays in it.
  if (w.order == rowsOrder_ && w.pattern == rowsPattern_) {
    pagePattern({}, static_cast<int>(w.order), static_cast<int>(w.pattern), static_cast<int>(w.row), line, seconds);
    return;
  }
  rowsOrder_ = w.order;
  rowsPattern_ = w.pattern;
  std::string text;
  for (unsigned i = 0; i < w.rows.size(); ++i) {
    if (i) text += '\n';
    text += rowLine(w, i);
  }
  pagePattern(text, static_cast<int>(w.order), static_cast<int>(w.pattern), static_cast<int>(w.row), line, seconds);
}

}  // namespace zv::web
