// --trace: the song's rows as CSV, one line per row tick at the machine time
// the player reads the row, then the time the song ends; with several files,
// a line naming the file comes first. SIGINT, SIGTERM or SIGHUP stop it
// early: the rows so far, with no end line.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "live_view.h"
#include "modes.h"
#include "module_load.h"
#include "gf1play/playback.h"
#include "gf1play/trace_rows.h"
#include "register_log.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

void flush(std::string& out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

int trace(const Options& o) {
  QuitSignals signals;
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::optional<RegisterLog> registerLog;
  if (!o.registerLogPath.empty() && !registerLog.emplace(pc.machine, player, o.registerLogPath).ok()) return 1;
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;

  std::string out = o.traceFileLine ? traceFileLine(o.file) : std::string();
  out += kTraceHeader;
  {
    Playback playback(pc.machine, player, o);
    playback.onRow = [&](const RowTick& tick) { appendTraceRow(out, tick, player); };
    playback.start();
    playback.runInVirtualTime(1000, [&] {
      flush(out);
      return !QuitSignals::raised();
    });
    playback.stop();
    if (QuitSignals::raised()) {
      std::fprintf(stderr, "gf1play: the trace stops (%s)\n", strsignal(QuitSignals::caught()));
    } else {
      appendTraceEnd(out, playback.endTime());
    }
    if (!playback.songEnded() && !QuitSignals::raised()) {
      std::fprintf(stderr, "gf1play: the trace stops at %g s, before the song's end\n", o.capSeconds);
    }
  }
  flush(out);
  zp::FreeSong(player);
  const bool logged = !registerLog || registerLog->finish();
  return std::fflush(stdout) == 0 && logged ? 0 : 1;
}

}  // namespace

int runTrace(const Options& o) { return endBySignal(trace(o)); }

}  // namespace gf1play
