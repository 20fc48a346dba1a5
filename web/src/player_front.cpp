/*
 * Plays one module in the page, from loading to the last trace line. run loads a Session, reports
 * the song and starts the music, then lets the playback call step every 10 ms of machine time;
 * step takes the listener's keys, clicks and moves, sends sound and pictures, and gives the
 * browser its turn. A move that running forward can't reach ends that stretch: takeMoves leaves a
 * Restart, and run builds a new Session from it. stopped_ is read again after a turn, since a stop
 * may come meanwhile. A subsong search advances in slices alongside the music.
 */
#include "player_front.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

#include "card_watch.h"
#include "gf1play/player_view.h"
#include "gf1play/song_load.h"
#include "gf1play/trace_rows.h"
#include "page_bridge.h"
#include "pattern_feed.h"
#include "platform/gf1/gf1_synth.h"
#include "player/player_entry.h"
#include "sound_pump.h"

namespace zv::web {
namespace {

namespace zp = zv::player;

// The listener's keys and the sound are taken between steps of this much
// machine time.
constexpr int kStepMs = 10;
// In test mode the page gets its turn after this much of the host's time.
constexpr double kTestYieldMs = 30;
// A seek at the host's pace gives the page its turn after this much.
constexpr double kSkipYieldMs = 50;
constexpr double kViewEveryMs = 1000.0 / 15;
// The subsong search takes this much of the host's time in a turn of the
// page, a stretch of this much music at a time.
constexpr double kSearchBudgetMs = 8;
constexpr double kTestSearchBudgetMs = 30;
constexpr int kSearchStepMs = 250;
constexpr int kWholeSearchStepMs = 60'000;
constexpr std::size_t kMaxExtension = 3;

gf1play::Options playerOptions(const std::string& path, std::vector<gf1play::TimedCommand> script) {
  gf1play::Options o;
  o.file = path;
  o.script = std::move(script);
  return o;
}

double seconds(Nanos t) { return static_cast<double>(t) / 1e9; }

// What the listener set that a new start of the music undoes.
struct ListenerSettings {
  std::uint16_t volume = 0;
  std::int8_t separation = 0;
  std::uint32_t muted = 0;
  bool paused = false;

  static ListenerSettings of(const gf1play::Playback& playback) {
    const zp::ModulePlayer& player = playback.player();
    ListenerSettings s;
    s.volume = zp::GetMasterVolume(player);
    s.separation = playback.controls().separation;
    for (int k = 0; k < zp::GetChannelCount(player) && k < gf1play::kChannels; ++k) {
      if (zp::GetChannelMuted(player, static_cast<std::uint16_t>(k)) != 0) s.muted |= 1u << k;
    }
    s.paused = player.state.paused != 0;
    return s;
  }

  // Gives a new start what differs from its own (the pause waits for the
  // seek's end): a start the listener changed nothing of plays as a render.
  void give(gf1play::Playback& playback) const {
    using gf1play::CommandKind;
    // Reads the new start's own settings first, since a channel already muted there needs no
    // command. With muted 0b101 here and 0b001 there, channel 2 alone gets Mute, as number 3.
    const ListenerSettings now = of(playback);
    if (volume != now.volume) playback.apply({CommandKind::Volume, volume});
    if (separation != now.separation) playback.apply({CommandKind::Separation, separation});
    for (int k = 0; k < gf1play::kChannels; ++k) {
      if ((muted & ~now.muted) & (1u << k)) playback.apply({CommandKind::Mute, k + 1});
    }
  }
};

}  // namespace

// One start of the song on a PC of its own: the module loaded there, its
// sound, voices and pattern to the page, and the playback.
struct PlayerFront::Session {
  // Members are built in the order they are declared: pc needs options, and player needs pc.
  explicit Session(const gf1play::Options& o) : options(o), pc(songPcConfig(options)), player(pc.machine, pc.data) {}
  // Takes things down from the user to the used: the playback first, then the card watch and the
  // sound, which work on pc, then the song while its machine still exists. After a failed load,
  // loaded is still false and FreeSong is skipped.
  ~Session() {
    playback.reset();
    card.reset();
    sound.reset();
    if (loaded) zp::FreeSong(player);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  gf1play::Options options;
  Pc pc;
  zp::ModulePlayer player;
  bool loaded = false;
  std::optional<SoundPump> sound;
  std::optional<CardWatch> card;
  PatternFeed pattern;
  std::optional<gf1play::Playback> playback;
};

PcConfig songPcConfig(const gf1play::Options& o) {
  PcConfig c = gf1play::pcConfigFor(o, TimeMode::Virtual);
  c.environment = std::vector<std::string>{};
  return c;
}

// Of the given name just the extension survives, in lower case: "Tune.XM" gives module.xm. A name
// without a dot, or with an extension that is empty, over three characters or not all letters and
// digits, gives plain module.
std::string storedModulePath(std::string_view givenName) {
  std::string path = std::string(kModuleDirectory) + "/module";
  const std::size_t dot = givenName.rfind('.');
  if (dot == std::string_view::npos) return path;
  std::string extension;
  for (char ch : givenName.substr(dot + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) || extension.size() == kMaxExtension) return path;
    extension += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return extension.empty() ? path : path + "." + extension;
}

std::string loadSongForPage(player::ModulePlayer& player, const gf1play::Options& o) {
  gf1play::configureCard(player);
  const std::uint16_t status = gf1play::loadSong(player, o, std::filesystem::path(o.file).filename().string());
  return status == zp::kLoaded ? std::string() : gf1play::loadFailureMessage(player, status);
}

std::optional<gf1play::Key> playerKey(std::string_view name) {
  using gf1play::KeyName;
  if (name.size() == 1) return gf1play::Key{KeyName::Char, name[0]};
  if (name == "space") return gf1play::Key{KeyName::Char, ' '};
  if (name == "comma") return gf1play::Key{KeyName::Char, ','};
  if (name == "left") return gf1play::Key{KeyName::Left, 0};
  if (name == "right") return gf1play::Key{KeyName::Right, 0};
  if (name == "home") return gf1play::Key{KeyName::Home, 0};
  if (name == "esc") return gf1play::Key{KeyName::Escape, 0};
  return std::nullopt;
}

PlayerFront::PlayerFront(const std::string& path, std::string shownName, int audioRate, bool test,
                         std::vector<gf1play::TimedCommand> script)
    : options_(playerOptions(path, std::move(script))), audioRate_(audioRate), test_(test),
      shownName_(std::move(shownName)) {}

// Defaulted here, where Session is a complete type, as the owning pointer needs that to delete it.
PlayerFront::~PlayerFront() = default;

bool PlayerFront::takeKeys() {
  gf1play::Playback& playback = *session_->playback;
  const std::vector<gf1play::Key> keys = std::exchange(keys_, {});
  for (const gf1play::Key& k : keys) {
    if (gf1play::isQuitKey(k)) {
      quit_ = true;
      return false;
    }
    if (const auto move = gf1play::runMoveForKey(k)) {
      runMove(*move);
    } else if (auto c = gf1play::commandForKey(k, playback.player(), playback.controls())) {
      playback.apply(*c);
    }
  }
  return true;
}

void PlayerFront::runMove(gf1play::RunMove move) {
  using gf1play::RunMove;
  const Nanos now = session_->playback->songTime();
  const std::optional<std::size_t> song = currentSong();
  switch (move) {
    case RunMove::SeekBack:
      seek(std::max<Nanos>(0, now - gf1play::kSeekStep));
      return;
    case RunMove::SeekForward:
      seek(now + gf1play::kSeekStep);
      return;
    case RunMove::NextSong:
      // No wrap at the end; when the playing song is not among those found, the first one is
      // chosen.
      if (songs_.empty() || (song && *song + 1 >= songs_.size())) return;
      chooseSong(song ? static_cast<int>(*song + 1) : 0);
      return;
    case RunMove::PrevSong:
      if (song && *song > 0) chooseSong(static_cast<int>(*song - 1));
      return;
  }
}

std::uint32_t PlayerFront::mutedChannels() const {
  const zp::ModulePlayer& player = session_->player;
  std::uint32_t muted = 0;
  for (std::uint16_t k = 0; k < zp::GetChannelCount(player) && k < 32; ++k) {
    if (zp::GetChannelMuted(player, k) != 0) muted |= 1u << k;
  }
  return muted;
}

void PlayerFront::takeClicks() {
  using gf1play::CommandKind;
  gf1play::Playback& playback = *session_->playback;
  const zp::ModulePlayer& player = session_->player;
  for (const gf1play::Command& c : std::exchange(commands_, {})) playback.apply(c);
  const std::vector<ChannelClick> clicks = std::exchange(clicks_, {});
  const int channels = zp::GetChannelCount(player);
  const auto muted = [&](int k) { return zp::GetChannelMuted(player, static_cast<std::uint16_t>(k)) != 0; };
  const auto set = [&](int k, bool mute) {
    if (muted(k) != mute) playback.apply({mute ? CommandKind::Mute : CommandKind::Unmute, k + 1});
  };
  for (const ChannelClick& c : clicks) {
    if (c.channel < 0 || c.channel >= channels) continue;
    if (!c.solo) {
      set(c.channel, !muted(c.channel));
      continue;
    }
    // Solo acts as a toggle. With four channels, a solo on 2 mutes 0, 1 and 3 and unmutes 2; the
    // same click again finds 2 alone and opens all four.
    bool alone = !muted(c.channel);
    for (int k = 0; k < channels && alone; ++k) alone = k == c.channel || muted(k);
    for (int k = 0; k < channels; ++k) set(k, !alone && k != c.channel);
  }
}

// Returns false when a move needs a new session, described in restart_; the moves behind it stay
// queued for that session. Returns true otherwise.
bool PlayerFront::takeMoves() {
  while (!moves_.empty() && !stopped_) {
    // Copied and removed before it runs, because skipTo gives the page turns in which the queue
    // may change.
    const Move m = moves_.front();
    moves_.erase(moves_.begin());
    gf1play::Playback& playback = *session_->playback;
    if (playback.finished()) return true;
    if (m.kind == Move::Kind::Song) {
      // Until the search has finished, songs_ is empty and a song move is passed over.
      if (m.value < 0 || static_cast<std::size_t>(m.value) >= songs_.size()) continue;
      restart_ = Restart{gf1play::subsongOptions(options_, songs_[static_cast<std::size_t>(m.value)]), 0};
      return false;
    }
    // The machine runs forward only, so an earlier time means a fresh start that skips up to it.
    if (m.value < playback.songTime()) {
      restart_ = Restart{session_->options, m.value};
      return false;
    }
    pageSeek(seconds(m.value));
    restartTrace(m.value);
    skipTo(m.value);
  }
  return true;
}

void PlayerFront::skipTo(Nanos songTime) {
  Session& s = *session_;
  gf1play::Playback& playback = *s.playback;
  // Past the run's cap the song has ended: the skip stops there.
  songTime = std::min(songTime, playback.capTime() - playback.startTime());
  // The time as a frame number, rounded to the nearest: 1 ms at 44100 Hz is 44.1, so 44. The pump
  // must know it before the run, or the skipped part would be sent too.
  s.sound->sendFrom((songTime * audioRate_ + kNanosPerSecond / 2) / kNanosPerSecond);
  // A paused song does not move: it plays on unheard and pauses again there.
  const bool paused = s.player.state.paused != 0;
  // The Pause command toggles, so the same one lifts the pause here and sets it again below.
  if (paused) playback.apply({gf1play::CommandKind::Pause, 0});
  int steps = 0;
  // Steps of 1 ms find the target closely; every tenth one pumps the sound, which keeps to the
  // usual 10 ms.
  playback.runInVirtualTime(1, [&] {
    if (playback.songTime() >= songTime || stopped_) return false;
    if (++steps < kStepMs) return true;
    steps = 0;
    s.sound->pump();
    // The turn hangs on host time, as a long skip would otherwise freeze the page.
    if (emscripten_get_now() - lastTurnMs_ >= (test_ ? kTestYieldMs : kSkipYieldMs)) {
      showView();
      stepSearch(test_ ? kTestSearchBudgetMs : kSearchBudgetMs);
      if (test_) {
        emscripten_sleep(0);
      } else {
        awaitHostTurn();
      }
      lastTurnMs_ = emscripten_get_now();
    }
    return true;
  });
  s.sound->pump();
  if (paused && !playback.finished()) playback.apply({gf1play::CommandKind::Pause, 0});
  // What the voices made on the way is not the scopes' to show.
  droppedScopes_.clear();
  s.pc.gf1.synth().takeVoiceCapture(droppedScopes_);
  pace_.restart();
}

std::string PlayerFront::loadSession(const gf1play::Options& o) {
  // The old session goes before the new one is built, so two emulated PCs don't exist side by
  // side; references into it are dead from here.
  session_.reset();
  session_ = std::make_unique<Session>(o);
  Session& s = *session_;
  if (std::string why = loadSongForPage(s.player, s.options); !why.empty()) return why;
  s.loaded = true;
  return {};
}

void PlayerFront::startMusic() {
  Session& s = *session_;
  // Sound, voice capture, row hook and trace are all set up before start, so they miss nothing of
  // the opening.
  s.sound.emplace(s.pc.gf1, audioRate_);
  s.card.emplace(s.pc, zp::GetChannelCount(s.player));
  s.playback.emplace(s.pc.machine, s.player, s.options);
  if (test_) s.playback->onRow = [this](const gf1play::RowTick& tick) { traceRow(tick); };
  restartTrace(0);
  s.playback->start();
}

bool PlayerFront::restart(const Restart& r) {
  // Read while the old playback still exists; loadSession destroys it.
  const ListenerSettings settings = ListenerSettings::of(*session_->playback);
  const bool songChanged = r.options.startOrder != session_->options.startOrder;
  pageSeek(seconds(r.from));
  if (const std::string why = loadSession(r.options); !why.empty()) {
    pageMessage(why);
    return false;
  }
  startMusic();
  // sendSongs finds the playing song by options_.startOrder, so this must come first.
  options_ = r.options;
  if (songChanged) sendSongs();
  gf1play::Playback& playback = *session_->playback;
  // Volume, separation and mutes go in before the skip; the pause follows it, as a paused song
  // does not advance.
  settings.give(playback);
  if (r.from > 0) {
    restartTrace(r.from);
    skipTo(r.from);
  }
  if (settings.paused && session_->player.state.paused == 0 && !playback.finished()) {
    playback.apply({gf1play::CommandKind::Pause, 0});
  }
  pace_.restart();
  return true;
}

void PlayerFront::restartTrace(Nanos from) {
  trace_ = gf1play::kTraceHeader;
  traceBefore_.reset();
  traceFrom_ = from;
}

// As gf1play --trace --seek: the rows from the one playing at the seek's time.
void PlayerFront::traceRow(const gf1play::RowTick& tick) {
  const Session& s = *session_;
  // Each row up to the seek's time replaces the one kept, and the first later row writes it out.
  // For a seek to 5 s with rows at 4.9, 5.0 and 5.1, the trace opens with 5.0, then 5.1.
  if (tick.time <= s.playback->startTime() + traceFrom_) {
    traceBefore_.emplace();
    gf1play::appendTraceRow(*traceBefore_, tick, s.player);
    return;
  }
  if (traceBefore_) trace_ += *traceBefore_;
  traceBefore_.reset();
  gf1play::appendTraceRow(trace_, tick, s.player);
}

void PlayerFront::stepSearch(double budgetMs) {
  if (!search_) return;
  const double until = emscripten_get_now() + budgetMs;
  // The clock is read after a stretch, so the search advances by at least one even when the budget
  // is spent.
  do {
    if (search_->step(kSearchStepMs)) {
      searchFound();
      return;
    }
  } while (emscripten_get_now() < until);
}

void PlayerFront::finishSearch() {
  while (search_ && !search_->step(kWholeSearchStepMs)) {
  }
  if (search_) searchFound();
}

void PlayerFront::searchFound() {
  songs_ = search_->songs();
  search_.reset();
  report_.subsongs = songs_;
  sendInfo();
  sendSongs();
}

void PlayerFront::sendInfo() {
  std::ostringstream info;
  gf1play::writeText(info, shownName_, report_);
  pageInfo(info.str());
}

void PlayerFront::sendSongs() {
  if (songs_.empty()) return;
  std::string text;
  for (const gf1play::Subsong& song : songs_) {
    char line[64];
    // A song from order 0 that lasts 123.5 s and ended by itself gives "0 123.500000000 1".
    std::snprintf(line, sizeof line, "%u %.9f %d\n", song.firstOrder, seconds(song.length), song.ended ? 1 : 0);
    text += line;
  }
  const std::optional<std::size_t> current = currentSong();
  pageSongs(text, current ? static_cast<int>(*current) : -1);
}

// No start order counts as order 0. The result is empty before the search is done, or when
// playback began at an order that opens no found song.
std::optional<std::size_t> PlayerFront::currentSong() const {
  const std::uint16_t first = options_.startOrder.value_or(0);
  for (std::size_t k = 0; k < songs_.size(); ++k) {
    if (songs_[k].firstOrder == first) return k;
  }
  return std::nullopt;
}

void PlayerFront::showView() {
  Session& s = *session_;
  const double elapsed = seconds(s.playback->songTime());
  gf1play::PlayerView v = gf1play::takeView(s.pc.machine, s.player, s.playback->controls(), title_, elapsed);
  v.runKeys = true;
  v.songs = static_cast<unsigned>(songs_.size());
  if (const std::optional<std::size_t> song = currentSong()) {
    v.song = static_cast<unsigned>(*song + 1);
    v.lengthSeconds = seconds(songs_[*song].length);
  }
  pageView(gf1play::drawView(v));
  pagePlayed(elapsed);
}

// Runs between two stretches of machine time; false ends runInVirtualTime. Keys and clicks come
// first so they hold for the next stretch, and moves follow because they may call for another
// session, which makes sending from this one pointless.
bool PlayerFront::step() {
  if (stopped_ || !takeKeys()) return false;
  takeClicks();
  // A skip inside takeMoves gives the page turns, in which a stop may have come.
  if (!takeMoves() || stopped_) return false;
  Session& s = *session_;
  s.sound->pump();
  s.card->sendScopes();
  if (test_) {
    // Looked at in each step, not in each turn, so the rows reported do not hang on the host's
    // speed.
    s.pattern.sendIfMoved(s.pc.machine, s.player);
    if (emscripten_get_now() - lastTurnMs_ >= kTestYieldMs) {
      showView();
      s.card->sendVoices(mutedChannels());
      stepSearch(kTestSearchBudgetMs);
      emscripten_sleep(0);
      lastTurnMs_ = emscripten_get_now();
    }
  } else {
    pace_.pace(s.pc.machine.now(), [&] {
      s.card->sendVoices(mutedChannels());
      s.pattern.sendIfMoved(s.pc.machine, s.player);
      stepSearch(kSearchBudgetMs);
      // Voices and pattern go out whenever the pace shows, the text view at most about every 67
      // ms.
      if (emscripten_get_now() < nextViewMs_) return;
      nextViewMs_ = emscripten_get_now() + kViewEveryMs;
      showView();
    });
    lastTurnMs_ = emscripten_get_now();
  }
  return !stopped_;
}

int PlayerFront::run() {
  if (const std::string why = loadSession(options_); !why.empty()) {
    session_.reset();
    pageMessage(why);
    return 1;
  }
  const zp::ModulePlayer& player = session_->player;
  title_ = gf1play::songTitle(player);
  // The songs the order list holds, with their lengths, follow when found.
  report_ = gf1play::reportSong(player, zp::kLoaded);
  sendInfo();
  sendPlaces(report_);
  sendOrders(player);
  if (const std::string why = gf1play::nothingToPlay(player); !why.empty()) pageMessage(why);
  startMusic();
  search_ = std::make_unique<gf1play::SubsongSearchJob>(options_);
  lastTurnMs_ = emscripten_get_now();
  for (;;) {
    // Cleared before each stretch, so a value afterwards means a move asked for a restart; a song
    // that ends by itself leaves it empty.
    restart_.reset();
    session_->playback->runInVirtualTime(kStepMs, [&] { return step(); });
    if (stopped_ || quit_ || !restart_) break;
    if (!restart(*restart_)) {
      session_.reset();
      return 1;
    }
  }
  Session& s = *session_;
  const bool ended = !stopped_ && !quit_;
  s.playback->stop();
  s.sound->pump();
  s.card->sendScopes();
  showView();
  // A song that ended by itself leaves its report whole.
  if (ended) finishSearch();
  if (test_) {
    // With no row after the seek, the kept one is still unwritten; it belongs in the trace if the
    // song ran past the seek's time.
    if (traceBefore_ && s.playback->endTime() > s.playback->startTime() + traceFrom_) trace_ += *traceBefore_;
    gf1play::appendTraceEnd(trace_, s.playback->endTime());
    pageTrace(trace_);
  }
  session_.reset();
  return 0;
}

}  // namespace zv::web
