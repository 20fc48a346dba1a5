#include "pattern_feed.h"

#include <cstdio>
#include <string>

#include "gf1play/cell_notation.h"
#include "gf1play/pattern_view.h"
#include "page_bridge.h"
#include "player/player_entry.h"

namespace zv::web {
namespace {

// Rows shown above and below the playing one.
constexpr unsigned kAround = 8;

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

void sendPattern(Machine& machine, const player::ModulePlayer& player) {
  const gf1play::PatternWindow w = gf1play::takePatternWindow(machine, player, kAround);
  std::string text;
  for (unsigned i = 0; i < w.rows.size(); ++i) {
    if (i) text += '\n';
    text += rowLine(w, i);
  }
  pagePattern(text, static_cast<int>(w.order), static_cast<int>(w.pattern), static_cast<int>(w.row),
              static_cast<int>(w.row - w.firstRow), static_cast<double>(machine.now()) / 1e9);
}

void PatternFeed::sendIfMoved(Machine& machine, const player::ModulePlayer& player) {
  const int order = player::GetOrder(player);
  const int row = player::GetRow(player);
  if (order == order_ && row == row_) return;
  order_ = order;
  row_ = row;
  sendPattern(machine, player);
}

}  // namespace zv::web
