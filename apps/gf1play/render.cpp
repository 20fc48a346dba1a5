// --render and --stems: the song in virtual time into sound files, as fast as
// the host allows, with a progress bar when stderr is a terminal: the mix,
// then each channel's stem, every one a run of its own from the load on.
// SIGINT, SIGTERM or SIGHUP stop the run with a whole file of what was made,
// and no further run starts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "live_view.h"
#include "modes.h"
#include "module_load.h"
#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"
#include "platform/host/wav_recorder.h"
#include "gf1play/playback.h"
#include "register_log.h"
#include "sound_output.h"
#include "gf1play/output_names.h"
#include "gf1play/song_load.h"
#include "song_choice.h"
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

// The file's title tag: the song's name, or the file's when the song has none.
std::string titleFor(const Options& o, const zp::ModulePlayer& player) {
  std::string title = songTitle(player);
  if (title.find_first_not_of(' ') == std::string::npos) title = moduleStem(o.file);
  if (!o.soloChannel) return title;
  char channel[24];
  std::snprintf(channel, sizeof channel, " (channel %02d)", *o.soloChannel);
  return title + channel;
}

// One run into one file: the mix, or a stem with o.soloChannel. Sets
// channels to the song's channel count once it is loaded.
int render(const Options& o, const std::string& path, bool first, std::uint16_t& channels) {
  QuitSignals signals;
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::optional<RegisterLog> registerLog;
  if (!o.registerLogPath.empty() && !registerLog.emplace(pc.machine, player, o.registerLogPath).ok()) return 1;
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;
  channels = player.song.channelCount;
  // A song without channels has no stems.
  if (o.soloChannel && *o.soloChannel > channels) {
    zp::FreeSong(player);
    return 0;
  }

  // A stem is the channel's voice alone as the card makes it: the engine
  // drives channel k on voice k - 1, and the card leaves the others unheard.
  if (o.soloChannel) pc.gf1.synth().setHeardVoices(1u << (*o.soloChannel - 1));
  const bool terminal = isatty(STDERR_FILENO) != 0;
  const SongChoice songs = chooseSongs(o, false);
  zv::host::WavRecorder recorder(pc.gf1, soundOutput(o, path, titleFor(o, player)), o.rate);
  // --seek: the file starts that far into the whole render's sound.
  recorder.leaveOut((o.seek * recorder.fileRate() + zv::kNanosPerSecond / 2) / zv::kNanosPerSecond);
  bool cut = false;
  double musicSeconds = 0;
  for (const Options& run : songs.runs) {
    ProgressBar bar(terminal);
    Playback playback(pc.machine, player, run);
    playback.start();
    playback.runInVirtualTime(kPumpEveryMs, [&] {
      recorder.pump();
      bar.show(playback.progress(), static_cast<double>(pc.machine.now() - playback.startTime()) / 1e9);
      return !QuitSignals::raised();
    });
    playback.stop();
    cut = cut || !playback.songEnded();
    const zv::Nanos end = QuitSignals::raised() ? pc.machine.now() : playback.endTime();
    if (run.seek > 0 && end <= playback.startTime() + run.seek) noteSeekPastEnd(run, playback);
    musicSeconds += static_cast<double>(std::max<zv::Nanos>(0, end - playback.startTime() - run.seek)) / 1e9;
    if (QuitSignals::raised()) break;
  }
  recorder.finish();
  if (QuitSignals::raised()) {
    std::fprintf(stderr, "gf1play: the render stops at %s (%s); %s holds the music up to there\n",
                 clockText(musicSeconds).c_str(), strsignal(QuitSignals::caught()), path.c_str());
  } else if (cut && first) {
    std::fprintf(stderr, "gf1play: the render stops at %g s, before the song's end\n", o.capSeconds);
  }
  if (terminal) {
    std::fprintf(stderr, "gf1play: %s: %s of music, %lld frames at %d Hz\n", path.c_str(),
                 clockText(musicSeconds).c_str(), static_cast<long long>(recorder.framesWritten()),
                 recorder.fileRate());
  }
  zp::FreeSong(player);
  return !registerLog || registerLog->finish() ? 0 : 1;
}

// The mix when --render names a file, then a stem per channel for --stems.
int renderAll(const Options& o) {
  std::uint16_t channels = 0;
  bool first = true;
  if (!o.wavPath.empty()) {
    if (const int code = render(o, o.wavPath, first, channels); code != 0 || QuitSignals::raised()) return code;
    first = false;
  }
  if (o.stemsDir.empty()) return 0;
  Options stem = o;
  stem.registerLogPath.clear();
  stem.raw = false;
  for (std::uint16_t k = 1; first || k <= channels; ++k) {
    stem.soloChannel = k;
    if (const int code = render(stem, stemPath(o.stemsDir, o.file, k), first, channels);
        code != 0 || QuitSignals::raised())
      return code;
    first = false;
  }
  return 0;
}

}  // namespace

int runRender(const Options& o) { return endBySignal(renderAll(o)); }

}  // namespace gf1play
