// Playing through the host's sound device in real time, with the live view
// when stdin and stdout are a terminal. A seek plays the song silently in
// virtual time, as fast as the host allows, with the sound device paused:
// forward from where it is, back from the song's start again.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "live_view.h"
#include "modes.h"
#include "module_load.h"
#include "platform/host/sound_device.h"
#include "gf1play/playback.h"
#include "player/player_entry.h"
#include "gf1play/song_report.h"
#include "song_choice.h"
#include "views.h"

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
  if (k.ch == 'n') return FileStep::Next;
  if (k.ch == 'p') return FileStep::Previous;
  return std::nullopt;
}

// Why playing a song stopped.
struct Stop {
  enum class Kind { Ended, Quit, Seek, Song, File } kind = Kind::Ended;
  FileStep file = FileStep::Next;  // File: where to go
  zv::Nanos at = 0;       // Seek: where in the song to play from again
  std::size_t song = 0;   // Song: the one of the order list to play
};

// What the listener set, which a new start of the music would undo: the
// master volume, the muted channels and the separation.
struct ListenerSettings {
  std::vector<Command> commands;

  static ListenerSettings take(const Playback& playback) {
    ListenerSettings s;
    const zp::ModulePlayer& player = playback.player();
    s.commands.push_back({CommandKind::Volume, zp::GetMasterVolume(player)});
    s.commands.push_back({CommandKind::Separation, playback.controls().separation});
    for (int k = 0; k < zp::GetChannelCount(player) && k < kChannels; ++k) {
      if (zp::GetChannelMuted(player, static_cast<std::uint16_t>(k))) s.commands.push_back({CommandKind::Mute, k + 1});
    }
    return s;
  }
  void give(Playback& playback) const {
    for (const Command& c : commands) playback.apply(c);
  }
};

// The song of the order list a run plays from its start, if any.
std::optional<std::size_t> songOf(const Options& run, const SongChoice& songs) {
  if (songs.found.empty()) return std::nullopt;
  const std::uint16_t first = run.startOrder.value_or(0);
  for (std::size_t k = 0; k < songs.found.size(); ++k) {
    if (songs.found[k].firstOrder == first) return k;
  }
  return std::nullopt;
}

class Listening {
 public:
  Listening(zv::Pc& pc, zv::host::SoundDevice& device, const SongChoice& songs,
            const std::optional<std::string>& songName, std::optional<LiveViews>& views)
      : pc_(pc), device_(device), songs_(songs), songName_(songName), views_(views) {}

  // Plays the run until it ends, or a key or signal asks to stop it.
  Stop play(Playback& playback, std::optional<std::size_t> song) {
    std::optional<LiveTerminal> terminal;
    if (views_) terminal.emplace();
    zv::Nanos nextDraw = pc_.machine.now();
    while (!playback.finished() && !QuitSignals::raised()) {
      pc_.machine.delayMs(kWaitStepMs);
      playback.applyDueScript();
      if (!terminal) continue;
      bool redraw = terminal->takeResize();
      for (const Key& k : terminal->keys()) {
        if (const auto file = fileStepForKey(k)) {
          return {file == FileStep::Quit ? Stop::Kind::Quit : Stop::Kind::File, *file};
        }
        if (auto move = runMoveForKey(k)) {
          if (auto stop = moveBy(*move, playback, song)) return *stop;
        } else if (views_->takeKey(k)) {
          redraw = true;
        } else if (auto c = commandForKey(k, playback.player(), playback.controls())) {
          playback.apply(*c);
        }
      }
      if (redraw || pc_.machine.now() >= nextDraw) {
        nextDraw = pc_.machine.now() + kRedrawEvery;
        terminal->show(views_->picture(pc_, playback, view(playback, song), terminal->size()), pc_.machine.now());
      }
    }
    return {QuitSignals::raised() ? Stop::Kind::Quit : Stop::Kind::Ended};
  }

  // Plays on silently to songTime, the sound device paused meanwhile.
  void skip(Playback& playback, zv::Nanos songTime) {
    device_.stop();
    pc_.machine.stopRealTime();
    playback.skipTo(songTime);
    pc_.machine.startRealTime();
    device_.start();
  }

 private:
  std::optional<Stop> moveBy(RunMove move, Playback& playback, std::optional<std::size_t> song) {
    // A paused song does not move: a seek would only move the clock.
    const bool seek = move == RunMove::SeekForward || move == RunMove::SeekBack;
    if (seek && playback.player().state.paused != 0) return std::nullopt;
    switch (move) {
      case RunMove::SeekForward:
        skip(playback, playback.songTime() + kSeekStep);
        return std::nullopt;
      case RunMove::SeekBack:
        return Stop{Stop::Kind::Seek, FileStep::Next, std::max<zv::Nanos>(0, playback.songTime() - kSeekStep)};
      case RunMove::NextSong:
        if (songs_.found.empty()) return std::nullopt;
        if (song && *song + 1 >= songs_.found.size()) return std::nullopt;
        return Stop{Stop::Kind::Song, FileStep::Next, 0, song ? *song + 1 : 0};
      case RunMove::PrevSong:
        if (!song || *song == 0) return std::nullopt;
        return Stop{Stop::Kind::Song, FileStep::Next, 0, *song - 1};
    }
    return std::nullopt;
  }

  PlayerView view(const Playback& playback, std::optional<std::size_t> song) const {
    const double elapsed = static_cast<double>(playback.songTime()) / 1e9;
    PlayerView v = takeView(pc_.machine, playback.player(), playback.controls(), *songName_, elapsed);
    v.runKeys = true;
    v.songs = static_cast<unsigned>(songs_.found.size());
    if (song) {
      v.song = static_cast<unsigned>(*song + 1);
      v.lengthSeconds = static_cast<double>(songs_.found[*song].length) / 1e9;
    }
    return v;
  }

  zv::Pc& pc_;
  zv::host::SoundDevice& device_;
  const SongChoice& songs_;
  const std::optional<std::string>& songName_;
  std::optional<LiveViews>& views_;
};

}  // namespace

int runPlay(const Options& o, FileStep& step) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::RealTime));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::uint16_t status = 0;
  // The load runs before the clock follows the host's: its waits take no time.
  if (!loadModule(player, o, status)) return 1;
  std::optional<std::string> songName;
  std::optional<LiveViews> views;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    const SongReport song = reportSong(player, status);
    songName = song.songName;
    views.emplace(o.view, samplePlaces(song));
  }
  // The live view's keys choose among the songs of the order list.
  const SongChoice songs = chooseSongs(o, songName.has_value());

  zv::host::SoundDevice device(pc.gf1);
  QuitSignals signals;
  pc.machine.startRealTime();
  device.start();
  Listening listening(pc, device, songs, songName, views);
  step = FileStep::Next;
  Options run = songs.runs.front();
  std::size_t next = 1;  // the next of songs.runs, played when one ends
  zv::Nanos from = o.seek;
  std::optional<ListenerSettings> settings;
  for (;;) {
    Playback playback(pc.machine, player, run);
    playback.start();
    if (settings) settings->give(playback);
    if (from > 0) listening.skip(playback, from);
    const std::optional<std::size_t> song = songOf(run, songs);
    const Stop stop = listening.play(playback, song);
    settings = ListenerSettings::take(playback);
    playback.stop();
    if (stop.kind == Stop::Kind::Quit || stop.kind == Stop::Kind::File) {
      step = stop.file;
      break;
    }
    if (stop.kind == Stop::Kind::Seek) {
      from = stop.at;
      continue;
    }
    from = 0;
    if (stop.kind == Stop::Kind::Song) {
      run = subsongOptions(o, songs.found[stop.song]);
      // With --subsong all, the songs after the one chosen follow it.
      next = stop.song + 1;
    } else if (next < songs.runs.size()) {
      run = songs.runs[next++];
    } else {
      break;
    }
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
