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

namespace gf1play {
namespace {

namespace zp = zv::player;

// The foreground's waits move the clock and let the player's interrupts in,
// so it never blocks elsewhere for longer than one of these steps.
constexpr std::uint32_t kWaitStepMs = 10;
constexpr zv::Nanos kRedrawEvery = zv::kNanosPerSecond / 15;

// Gives the player the keys' commands; returns whether a key asks to quit.
bool takeKeys(LiveTerminal& terminal, Playback& playback) {
  for (const Key& k : terminal.keys()) {
    if (isQuitKey(k)) return true;
    if (auto c = commandForKey(k, playback.player(), playback.controls())) playback.apply(*c);
  }
  return false;
}

// Plays until the run ends or a key or signal asks to quit; with a song name
// (stdin and stdout are a terminal) it shows the live view and takes keys.
void playUntilEnd(zv::Pc& pc, Playback& playback, const std::optional<std::string>& songName) {
  std::optional<LiveTerminal> terminal;
  if (songName) terminal.emplace();
  zv::Nanos nextDraw = pc.machine.now();
  while (!playback.finished() && !QuitSignals::raised()) {
    pc.machine.delayMs(kWaitStepMs);
    playback.applyDueScript();
    if (!terminal) continue;
    if (takeKeys(*terminal, playback)) break;
    if (pc.machine.now() >= nextDraw) {
      nextDraw = pc.machine.now() + kRedrawEvery;
      const double elapsed = static_cast<double>(pc.machine.now() - playback.startTime()) / 1e9;
      terminal->show(
          drawView(takeView(pc.machine, playback.player(), playback.controls(), *songName, elapsed)));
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
  std::optional<std::string> songName;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) songName = reportSong(player, status).songName;

  zv::host::SoundDevice device(pc.machine, pc.gf1);
  QuitSignals signals;
  pc.machine.startRealTime();
  device.start();
  {
    Playback playback(pc.machine, player, o);
    playback.start();
    playUntilEnd(pc, playback, songName);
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
