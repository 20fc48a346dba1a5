#include "player_front.h"

#include <emscripten.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <utility>

#include "card_watch.h"
#include "gf1play/player_view.h"
#include "gf1play/song_load.h"
#include "gf1play/song_report.h"
#include "gf1play/subsongs.h"
#include "gf1play/trace_rows.h"
#include "page_bridge.h"
#include "pattern_feed.h"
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
constexpr double kViewEveryMs = 1000.0 / 15;
constexpr std::size_t kMaxExtension = 3;

gf1play::Options playerOptions(const std::string& path, std::vector<gf1play::TimedCommand> script) {
  gf1play::Options o;
  o.file = path;
  o.script = std::move(script);
  return o;
}

}  // namespace

PcConfig songPcConfig(const gf1play::Options& o) {
  PcConfig c = gf1play::pcConfigFor(o, TimeMode::Virtual);
  c.environment = std::vector<std::string>{};
  return c;
}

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
    : options_(playerOptions(path, std::move(script))), pc_(songPcConfig(options_)),
      player_(pc_.machine, pc_.data), audioRate_(audioRate), test_(test), shownName_(std::move(shownName)) {}

bool PlayerFront::takeKeys(gf1play::Playback& playback) {
  const std::vector<gf1play::Key> keys = std::exchange(keys_, {});
  for (const gf1play::Key& k : keys) {
    if (gf1play::isQuitKey(k)) return false;
    if (auto c = gf1play::commandForKey(k, playback.player(), playback.controls())) playback.apply(*c);
  }
  return true;
}

std::uint32_t PlayerFront::mutedChannels() const {
  std::uint32_t muted = 0;
  for (std::uint16_t k = 0; k < zp::GetChannelCount(player_) && k < 32; ++k) {
    if (zp::GetChannelMuted(player_, k) != 0) muted |= 1u << k;
  }
  return muted;
}

void PlayerFront::takeClicks(gf1play::Playback& playback) {
  using gf1play::CommandKind;
  for (const gf1play::Command& c : std::exchange(commands_, {})) playback.apply(c);
  const std::vector<ChannelClick> clicks = std::exchange(clicks_, {});
  const int channels = zp::GetChannelCount(player_);
  const auto muted = [&](int k) { return zp::GetChannelMuted(player_, static_cast<std::uint16_t>(k)) != 0; };
  const auto set = [&](int k, bool mute) {
    if (muted(k) != mute) playback.apply({mute ? CommandKind::Mute : CommandKind::Unmute, k + 1});
  };
  for (const ChannelClick& c : clicks) {
    if (c.channel < 0 || c.channel >= channels) continue;
    if (!c.solo) {
      set(c.channel, !muted(c.channel));
      continue;
    }
    bool alone = !muted(c.channel);
    for (int k = 0; k < channels && alone; ++k) alone = k == c.channel || muted(k);
    for (int k = 0; k < channels; ++k) set(k, !alone && k != c.channel);
  }
}

void PlayerFront::showView(const gf1play::Playback& playback) {
  const double elapsed = static_cast<double>(pc_.machine.now() - playback.startTime()) / 1e9;
  pageView(gf1play::drawView(gf1play::takeView(pc_.machine, player_, playback.controls(), title_, elapsed)));
}

int PlayerFront::run() {
  if (const std::string why = loadSongForPage(player_, options_); !why.empty()) {
    pageMessage(why);
    return 1;
  }
  title_ = gf1play::songTitle(player_);
  std::ostringstream info;
  gf1play::SongReport report = gf1play::reportSong(player_, zp::kLoaded);
  // The songs the order list holds, with their lengths, as --info finds them.
  report.subsongs = gf1play::searchSubsongs(options_);
  gf1play::writeText(info, shownName_, report);
  pageInfo(info.str());
  sendPlaces(report);
  sendOrders(player_);
  if (const std::string why = gf1play::nothingToPlay(player_); !why.empty()) pageMessage(why);
  std::string trace = gf1play::kTraceHeader;
  {
    SoundPump sound(pc_.gf1, audioRate_);
    CardWatch card(pc_, zp::GetChannelCount(player_));
    PatternFeed pattern;
    gf1play::Playback playback(pc_.machine, player_, options_);
    if (test_) playback.onRow = [&](const gf1play::RowTick& tick) { gf1play::appendTraceRow(trace, tick, player_); };
    playback.start();
    double lastYieldMs = emscripten_get_now();
    double nextViewMs = 0;
    playback.runInVirtualTime(kStepMs, [&] {
      if (stopped_ || !takeKeys(playback)) return false;
      takeClicks(playback);
      sound.pump();
      card.sendScopes();
      if (test_) {
        pattern.sendIfMoved(pc_.machine, player_);
        if (emscripten_get_now() - lastYieldMs >= kTestYieldMs) {
          showView(playback);
          card.sendVoices(mutedChannels());
          emscripten_sleep(0);
          lastYieldMs = emscripten_get_now();
        }
      } else {
        pace_.pace(pc_.machine.now(), [&] {
          card.sendVoices(mutedChannels());
          pattern.sendIfMoved(pc_.machine, player_);
          if (emscripten_get_now() < nextViewMs) return;
          nextViewMs = emscripten_get_now() + kViewEveryMs;
          showView(playback);
        });
      }
      return !stopped_;
    });
    playback.stop();
    sound.pump();
    card.sendScopes();
    showView(playback);
    if (test_) {
      gf1play::appendTraceEnd(trace, playback.endTime());
      pageTrace(trace);
    }
  }
  zp::FreeSong(player_);
  return 0;
}

}  // namespace zv::web
