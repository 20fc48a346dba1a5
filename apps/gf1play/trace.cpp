// --trace: the song's rows as CSV, one line per row tick at the machine time
// the player reads the row, then the time the song ends.
#include <cstdio>
#include <optional>
#include <string>

#include "modes.h"
#include "module_load.h"
#include "playback.h"
#include "register_log.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

double seconds(zv::Nanos t) { return static_cast<double>(t) / static_cast<double>(zv::kNanosPerSecond); }

// One CSV line; the pattern field stays empty for an order outside the list.
void appendRow(std::string& out, const RowTick& tick, const zp::ModulePlayer& player) {
  char pattern[8] = "";
  if (tick.order < player.song.orderList.size()) {
    std::snprintf(pattern, sizeof pattern, "%u", player.song.orderList[tick.order]);
  }
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%.6f,%u,%s,%u,%u,%u\n", seconds(tick.time), tick.order, pattern,
                              tick.row, player.state.speed, player.state.bpm);
  out.append(line, static_cast<std::size_t>(n));
}

void flush(std::string& out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

}  // namespace

int runTrace(const Options& o) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::optional<RegisterLog> registerLog;
  if (!o.registerLogPath.empty() && !registerLog.emplace(pc.machine, player, o.registerLogPath).ok()) return 1;
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;

  std::string out = "time_s,order,pattern,row,speed,bpm\n";
  {
    Playback playback(pc.machine, player, o);
    playback.onRow = [&](const RowTick& tick) { appendRow(out, tick, player); };
    playback.start();
    playback.runInVirtualTime(1000, [&] { flush(out); });
    playback.stop();
    char line[48];
    std::snprintf(line, sizeof line, "end,%.6f\n", seconds(playback.endTime()));
    out += line;
    if (!playback.songEnded()) {
      std::fprintf(stderr, "gf1play: the trace stops at %g s, before the song's end\n", o.capSeconds);
    }
  }
  flush(out);
  zp::FreeSong(player);
  const bool logged = !registerLog || registerLog->finish();
  return std::fflush(stdout) == 0 && logged ? 0 : 1;
}

}  // namespace gf1play
