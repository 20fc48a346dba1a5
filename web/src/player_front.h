#pragma once
// The module player in the page: the module the listener gave is loaded as
// gf1play loads it and plays in virtual time at the host's pace, its sound
// to the page and gf1play's live view beside it, redrawn 15 times a second.
// The page's keys are gf1play's keys.
//
// In test mode the run does not wait for the host's clock, and at its end
// the page gets the row trace, as gf1play --trace writes it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gf1play/control.h"
#include "gf1play/playback.h"
#include "gf1play/run_options.h"
#include "page_pace.h"
#include "platform/pc.h"
#include "player/module_player.h"

namespace zv::web {

// Where the page keeps the module it was given: one at a time.
constexpr const char* kModuleDirectory = "/modules";

// The file the page stores a module in, from the name it came under: only
// its extension is kept, in lower case, at most 3 letters or digits.
std::string storedModulePath(std::string_view givenName);

// The PC a song plays on in the page, as gf1play's for o, with no host
// environment: the card sits at its default place.
PcConfig songPcConfig(const gf1play::Options& o);

// Loads o.file into the player as gf1play does (the card set up first);
// empty when it loaded, else the reason it did not.
std::string loadSongForPage(player::ModulePlayer& player, const gf1play::Options& o);

// A key the page names (one character, or space, comma, left, right, home,
// esc) as the live view takes it.
std::optional<gf1play::Key> playerKey(std::string_view name);

class PlayerFront {
 public:
  // shownName: the name the module came under. script: --script commands, at
  // their times from the start of the music.
  PlayerFront(const std::string& path, std::string shownName, int audioRate, bool test,
              std::vector<gf1play::TimedCommand> script);

  // Loads and plays the module to its end, a quit key or a stop; 0 when it
  // played, 1 when it cannot be loaded (the page is told why).
  int run();
  void key(gf1play::Key k) { keys_.push_back(k); }
  // A click on a channel's scope (channel from 0): its mute toggled, or
  // solo: it alone heard, or every channel again when it already was.
  void channelClick(int channel, bool solo) { clicks_.push_back({channel, solo}); }
  // A command from the page's controls (an order chosen in the order list).
  void command(gf1play::Command c) { commands_.push_back(c); }
  void stop() { stopped_ = true; }

 private:
  // Gives the player the keys' commands; false once a key asks to quit.
  bool takeKeys(gf1play::Playback& playback);
  void takeClicks(gf1play::Playback& playback);
  std::uint32_t mutedChannels() const;
  void showView(const gf1play::Playback& playback);

  gf1play::Options options_;
  Pc pc_;
  player::ModulePlayer player_;
  int audioRate_;
  bool test_;
  PagePace pace_;
  std::string shownName_;
  std::string title_;
  std::vector<gf1play::Key> keys_;
  struct ChannelClick {
    int channel;
    bool solo;
  };
  std::vector<ChannelClick> clicks_;
  std::vector<gf1play::Command> commands_;
  bool stopped_ = false;
};

}  // namespace zv::web
