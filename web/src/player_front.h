#pragma once
// The module player in the page: the module the listener gave is loaded as
// gf1play loads it and plays in virtual time at the host's pace, its sound
// to the page and gf1play's live view beside it, redrawn 15 times a second.
// The page's keys are gf1play's keys.
//
// The music starts at once; the songs the order list holds, with their
// lengths, are searched on a PC of their own in the page's turns, and the
// page gets them when the search is over. A seek plays the song silently
// in virtual time: forward on from where it is, back from its start again
// on a fresh PC, so the sound from the target on is the one a render of
// the whole song has there. Another song of the order list plays from its
// start on a fresh PC too. The listener's volume, separation, mutes and
// pause go on.
//
// In test mode the run does not wait for the host's clock, and at its end
// the page gets the row trace, as gf1play --trace writes it (with --seek
// after a seek, with --subsong after a choice of song).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gf1play/control.h"
#include "gf1play/playback.h"
#include "gf1play/run_options.h"
#include "gf1play/song_report.h"
#include "gf1play/subsongs.h"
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
  ~PlayerFront();
  PlayerFront(const PlayerFront&) = delete;
  PlayerFront& operator=(const PlayerFront&) = delete;

  // Loads and plays the module to its end, a quit key or a stop; 0 when it
  // played, 1 when it cannot be loaded (the page is told why).
  int run();
  void key(gf1play::Key k) { keys_.push_back(k); }
  // A click on a channel's scope (channel from 0): its mute toggled, or
  // solo: it alone heard, or every channel again when it already was.
  void channelClick(int channel, bool solo) { clicks_.push_back({channel, solo}); }
  // A command from the page's controls (an order chosen in the order list).
  void command(gf1play::Command c) { commands_.push_back(c); }
  // Plays on from songTime after the start of the song playing (past its
  // end: the song ends there).
  void seek(Nanos songTime) { moves_.push_back({Move::Kind::Seek, songTime}); }
  // Plays the order list's song (from 0, as pageSongs lists them) from its
  // start; a song the list does not hold is ignored.
  void chooseSong(int song) { moves_.push_back({Move::Kind::Song, song}); }
  void stop() { stopped_ = true; }

 private:
  struct Session;
  struct Move {
    enum class Kind { Seek, Song } kind;
    Nanos value;  // Seek: the song's time; Song: the song
  };
  // A new start of the music on a fresh PC, from `from` into the song.
  struct Restart {
    gf1play::Options options;
    Nanos from = 0;
  };
  struct ChannelClick {
    int channel;
    bool solo;
  };

  // One step of the run between the machine's steps; false when the run
  // ends there or starts again (restart_).
  bool step();
  // Gives the player the keys' commands; false once a key asks to quit.
  bool takeKeys();
  void takeClicks();
  // The seeks and songs asked for, in turn; false when one needs a restart.
  bool takeMoves();
  void runMove(gf1play::RunMove move);
  // Plays silently on to songTime, the page's sound and scopes from there.
  void skipTo(Nanos songTime);
  bool restart(const Restart& r);
  // A fresh PC with the module loaded as o says; the reason it cannot, or empty.
  std::string loadSession(const gf1play::Options& o);
  // Its sound, voices and pattern to the page, and the music started.
  void startMusic();
  void restartTrace(Nanos from);
  void traceRow(const gf1play::RowTick& tick);
  // The page's turn: the view, and the search for up to budgetMs of the host's time.
  void stepSearch(double budgetMs);
  void searchFound();
  void finishSearch();
  void sendInfo();
  void sendSongs();
  // The song of the order list playing, if the search has found it.
  std::optional<std::size_t> currentSong() const;
  std::uint32_t mutedChannels() const;
  void showView();

  gf1play::Options options_;
  int audioRate_;
  bool test_;
  PagePace pace_;
  std::string shownName_;
  std::string title_;
  gf1play::SongReport report_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<gf1play::SubsongSearchJob> search_;
  std::vector<gf1play::Subsong> songs_;  // empty until the search is over
  std::vector<gf1play::Key> keys_;
  std::vector<ChannelClick> clicks_;
  std::vector<gf1play::Command> commands_;
  std::vector<Move> moves_;
  std::optional<Restart> restart_;
  std::vector<std::int16_t> droppedScopes_;
  double lastTurnMs_ = 0;
  double nextViewMs_ = 0;
  bool quit_ = false;
  bool stopped_ = false;
  // Test mode: the trace of the start playing, from traceFrom_ into it.
  std::string trace_;
  std::optional<std::string> traceBefore_;
  Nanos traceFrom_ = 0;
};

}  // namespace zv::web
