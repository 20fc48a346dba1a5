// --trace: the song's rows as CSV, one line per row tick at the machine time
// the player reads the row, then the time the song ends; with several files,
// a line naming the file comes first; with --seek from the row playing at
// that time, with --subsong all each song's in turn. SIGINT, SIGTERM or
// SIGHUP stop it early: the rows so far, with no end line.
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
#include "song_choice.h"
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

  const SongChoice songs = chooseSongs(o, false);
  std::string out = o.traceFileLine ? traceFileLine(o.file) : std::string();
  out += kTraceHeader;
  for (const Options& run : songs.runs) {
    Playback playback(pc.machine, player, run);
    // With --seek, the trace starts at the row playing at that time.
    std::optional<std::string> before;
    playback.onRow = [&](const RowTick& tick) {
      if (tick.time <= playback.startTime() + run.seek) {
        before.emplace();
        appendTraceRow(*before, tick, player);
        return;
      }
      if (before) out += *before;
      before.reset();
      appendTraceRow(out, tick, player);
    };
    playback.start();
    playback.runInVirtualTime(1000, [&] {
      flush(out);
      return !QuitSignals::raised();
    });
    playback.stop();
    if (before && playback.endTime() > playback.startTime() + run.seek) out += *before;
    if (QuitSignals::raised()) {
      std::fprintf(stderr, "gf1play: the trace stops (%s)\n", strsignal(QuitSignals::caught()));
      break;
    }
    appendTraceEnd(out, playback.endTime());
    if (run.seek > 0 && playback.endTime() <= playback.startTime() + run.seek) noteSeekPastEnd(run, playback);
    if (!playback.songEnded()) {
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
