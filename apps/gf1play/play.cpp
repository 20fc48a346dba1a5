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

// The keys that leave the file: q and Escape quit, n and p go to the next
// and the previous file.
std::optional<FileStep> fileStepForKey(const Key& k) {
  if (isQuitKey(k)) return FileStep::Quit;
  if (k.name != KeyName::Char) return std::nullopt;
  if (k.ch == 'n' || k.ch == 'N') return FileStep::Next;
  if (k.ch == 'p' || k.ch == 'P') return FileStep::Previous;
  return std::nullopt;
}

// Gives the player the keys' commands; returns whether a key leaves the
// file, and then in step where to.
bool takeKeys(LiveTerminal& terminal, Playback& playback, FileStep& step) {
  for (const Key& k : terminal.keys()) {
    if (const auto leave = fileStepForKey(k)) {
      step = *leave;
      return true;
    }
    if (auto c = commandForKey(k, playback.player(), playback.controls())) playback.apply(*c);
  }
  return false;
}

// Plays until the run ends, a key leaves the file or a signal asks to quit;
// with a song name (stdin and stdout are a terminal) it shows the live view
// and takes keys.
void playUntilEnd(zv::Pc& pc, Playback& playback, const std::optional<std::string>& songName, FileStep& step) {
  std::optional<LiveTerminal> terminal;
  if (songName) terminal.emplace();
  zv::Nanos nextDraw = pc.machine.now();
  while (!playback.finished() && !QuitSignals::raised()) {
    pc.machine.delayMs(kWaitStepMs);
    playback.applyDueScript();
    if (!terminal) continue;
    if (takeKeys(*terminal, playback, step)) break;
    if (pc.machine.now() >= nextDraw) {
      nextDraw = pc.machine.now() + kRedrawEvery;
      const double elapsed = static_cast<double>(pc.machine.now() - playback.startTime()) / 1e9;
      terminal->show(
          drawView(takeView(pc.machine, playback.player(), playback.controls(), *songName, elapsed)));
    }
  }
}

}  // namespace

int runPlay(const Options& o, FileStep& step) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::RealTime));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::uint16_t status = 0;
  // The load runs before the clock follows the host's: its waits take no time.
  if (!loadModule(player, o, status)) return 1;
  std::optional<std::string> songName;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) songName = reportSong(player, status).songName;

  zv::host::SoundDevice device(pc.gf1);
  QuitSignals signals;
  pc.machine.startRealTime();
  device.start();
  {
    Playback playback(pc.machine, player, o);
    playback.start();
    step = FileStep::Next;
    playUntilEnd(pc, playback, songName, step);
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
