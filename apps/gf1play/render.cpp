// --render: the song in virtual time into a WAV file, as fast as the host
// allows, with a progress bar when stderr is a terminal. SIGINT, SIGTERM or
// SIGHUP stop it early with a whole file of what was made.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "live_view.h"
#include "modes.h"
#include "module_load.h"
#include "platform/host/wav_recorder.h"
#include "gf1play/playback.h"
#include "register_log.h"
#include "voice_wav.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

// The recorder's drain keeps up with the voice engine's ring (seconds long)
// at any pace, and the recorder gathers its own batches: a drain asks the
// voice engine to render up to now, so rarer drains let it mix longer blocks.
constexpr int kPumpEveryMs = 1000;

std::string clockText(double seconds) {
  const long whole = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// A bar of the run's progress on stderr, redrawn at most 10 times a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool shown) : shown_(shown) {}
  ~ProgressBar() { clear(); }

  void show(double fraction, double musicSeconds) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    constexpr int kWidth = 40;
    const int full = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(full), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s", bar.c_str(), static_cast<int>(fraction * 100),
                 clockText(musicSeconds).c_str());
    std::fflush(stderr);
  }
  void clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
};

int render(const Options& o) {
  QuitSignals signals;
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::optional<RegisterLog> registerLog;
  if (!o.registerLogPath.empty() && !registerLog.emplace(pc.machine, player, o.registerLogPath).ok()) return 1;
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;

  const bool terminal = isatty(STDERR_FILENO) != 0;
  // The mix, or with --voice that voice's own sound alone.
  std::optional<zv::host::WavRecorder> mix;
  std::optional<VoiceWav> voice;
  if (o.voice) {
    voice.emplace(pc.gf1, *o.voice, o.wavPath);
  } else {
    mix.emplace(pc.gf1, o.wavPath, o.rate);
  }
  const auto pump = [&] { voice ? voice->pump() : mix->pump(); };
  bool cut = false;
  double musicSeconds = 0;
  {
    ProgressBar bar(terminal);
    Playback playback(pc.machine, player, o);
    playback.start();
    playback.runInVirtualTime(kPumpEveryMs, [&] {
      pump();
      bar.show(playback.progress(), static_cast<double>(pc.machine.now() - playback.startTime()) / 1e9);
      return !QuitSignals::raised();
    });
    playback.stop();
    voice ? voice->finish() : mix->finish();
    cut = !playback.songEnded();
    musicSeconds = static_cast<double>((QuitSignals::raised() ? pc.machine.now() : playback.endTime()) -
                                       playback.startTime()) /
                   1e9;
  }
  if (QuitSignals::raised()) {
    std::fprintf(stderr, "gf1play: the render stops at %s (%s); %s holds the music up to there\n",
                 clockText(musicSeconds).c_str(), strsignal(QuitSignals::caught()), o.wavPath.c_str());
  } else if (cut) {
    std::fprintf(stderr, "gf1play: the render stops at %g s, before the song's end\n", o.capSeconds);
  }
  if (terminal) {
    std::fprintf(stderr, "gf1play: %s: %s of music, %lld frames at %d Hz\n", o.wavPath.c_str(),
                 clockText(musicSeconds).c_str(),
                 static_cast<long long>(voice ? voice->framesWritten() : mix->framesWritten()),
                 voice ? voice->fileRate() : mix->fileRate());
  }
  zp::FreeSong(player);
  return !registerLog || registerLog->finish() ? 0 : 1;
}

}  // namespace

int runRender(const Options& o) { return endBySignal(render(o)); }

}  // namespace gf1play
