/*
 * Formats the row trace as text: each append function adds one finished line to the caller's
 * string, with times turned from nanoseconds into seconds with six decimals.
 */
#include "gf1play/trace_rows.h"

#include <cstdio>

#include "player/module_player.h"

namespace gf1play {
namespace {

double seconds(zv::Nanos t) { return static_cast<double>(t) / static_cast<double>(zv::kNanosPerSecond); }

}  // namespace

std::string traceFileLine(const std::string& path) {
  if (path.find_first_of(",\"\r\n") == std::string::npos) return "file," + path + "\n";
  std::string quoted = "file,\"";
  for (char c : path) {
    // A quote inside the field is doubled, so a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"\n";
}

void appendTraceRow(std::string& out, const RowTick& tick, const zv::player::ModulePlayer& player) {
  char pattern[8] = "";
  if (tick.order < player.song.orderList.size()) {
    std::snprintf(pattern, sizeof pattern, "%u", player.song.orderList[tick.order]);
  }
  char line[96];
  // snprintf returns the full length even when it cuts the text, and append copies n characters,
  // so line must have room for the longest row.
  const int n = std::snprintf(line, sizeof line, "%.6f,%u,%s,%u,%u,%u\n", seconds(tick.time), tick.order, pattern,
                              tick.row, player.state.speed, player.state.bpm);
  out.append(line, static_cast<std::size_t>(n));
}

void appendTraceEnd(std::string& out, zv::Nanos end) {
  char line[48];
  const int n = std::snprintf(line, sizeof line, "end,%.6f\n", seconds(end));
  out.append(line, static_cast<std::size_t>(n));
}

}  // namespace gf1play
