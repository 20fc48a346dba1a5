// Playing through the host's sound device in real time, with the live view
// when stdin and stdout are a terminal.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "live_view.h"
#include "modes.h"
#include "module_load.h"
#include "platform/host/sound_device.h"
#include "gf1play/playback.h"
#include "player/player_entry.h"
#include "gf1play/song_report.h"
#include "views.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

// The foreground's waits move the clock and let the player's interrupts in,
// so it never blocks elsewhere for longer than one of these steps.
constexpr std::uint32_t kWaitStepMs = 10;
constexpr zv::Nanos kRedrawEvery = zv::kNanosPerSecond / 15;

// Gives the player the keys' commands and the views theirs; returns whether
// a key asks to quit, and in redraw whether the picture must follow now.
bool takeKeys(LiveTerminal& terminal, LiveViews& views, Playback& playback, bool& redraw) {
  for (const Key& k : terminal.keys()) {
    if (isQuitKey(k)) return true;
    if (views.takeKey(k)) {
      redraw = true;
    } else if (auto c = commandForKey(k, playback.player(), playback.controls())) {
      playback.apply(*c);
    }
  }
  return false;
}

// Plays until the run ends or a key or signal asks to quit; with views
// (stdin and stdout are a terminal) it shows the live view and takes keys.
void playUntilEnd(zv::Pc& pc, Playback& playback, std::optional<LiveViews>& views) {
  std::optional<LiveTerminal> terminal;
  if (views) terminal.emplace();
  zv::Nanos nextDraw = pc.machine.now();
  while (!playback.finished() && !QuitSignals::raised()) {
    pc.machine.delayMs(kWaitStepMs);
    playback.applyDueScript();
    if (!terminal) continue;
    bool redraw = terminal->takeResize();
    if (takeKeys(*terminal, *views, playback, redraw)) break;
    if (redraw || pc.machine.now() >= nextDraw) {
      nextDraw = pc.machine.now() + kRedrawEvery;
      terminal->show(views->picture(pc, playback, terminal->size()), pc.machine.now());
    }
  }
}

}  // namespace

int runPlay(const Options& o) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::RealTime));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::uint16_t status = 0;
  // The load runs before the clock follows the host's: its waits take no time.
  if (!loadModule(player, o, status)) return 1;
  std::optional<LiveViews> views;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    const SongReport song = reportSong(player, status);
    views.emplace(o.view, song.songName, samplePlaces(song));
  }

  zv::host::SoundDevice device(pc.gf1);
  QuitSignals signals;
  pc.machine.startRealTime();
  device.start();
  {
    Playback playback(pc.machine, player, o);
    playback.start();
    playUntilEnd(pc, playback, views);
    playback.stop();
  }
  device.stop();
  pc.machine.stopRealTime();
  const zv::host::SoundDeviceStats stats = device.stats();
  if (stats.underruns > 0 || stats.droppedFrames > 0) {
    std::fprintf(stderr, "gf1play: the sound device ran short %lld times, and %lld frames were dropped\n",
                 static_cast<long long>(stats.underruns), static_cast<long long>(stats.droppedFrames));
  }
  zp::FreeSong(player);
  return 0;
}

}  // namespace gf1play
