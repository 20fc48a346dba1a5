#pragma once
// One run of the song: starts the music with the command line's settings,
// follows the rows the player plays to find the song's end (song_end.h),
// and ends the run there or at the time cap, whichever comes first. It also
// sets the player's switches from the command line and gives the player the
// listener's commands: the keys' and those --script names for their time.
#include <cstddef>
#include <functional>

#include "gf1play/control.h"
#include "gf1play/run_options.h"
#include "platform/machine.h"
#include "player/module_player.h"
#include "gf1play/song_end.h"

namespace gf1play {

class Playback {
 public:
  Playback(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o);
  ~Playback();  // stops the music
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Called inside the player's interrupt handler at every row tick that
  // belongs to the run, at the machine time the row is played.
  std::function<void(const RowTick&)> onRow;

  void start();
  void stop();

  // Gives the player a command now.
  void apply(const Command& c);
  // Gives the player the script's commands that are due by now.
  void applyDueScript();
  const ControlState& controls() const { return controls_; }

  // The foreground's view, taken with interrupts off so that a row tick is
  // never seen half done.
  bool finished() const;  // the song has ended, or the cap is reached
  bool songEnded() const;
  // The run's last moment: the song's end, or the cap when that came first.
  zv::Nanos endTime() const;
  zv::Nanos startTime() const { return startTime_; }
  const zv::player::ModulePlayer& player() const { return player_; }
  zv::Nanos capTime() const { return capTime_; }
  // How far the run is, 0..1: passes and orders done, or time against a cap.
  double progress() const;

  // Virtual time: moves the machine on in 1 ms steps until the run ends,
  // calling each after every everyMs of them, or until each returns false
  // (a later call goes on from there). A script's command is given at its
  // own time, between the steps.
  void runInVirtualTime(int everyMs, const std::function<bool()>& each);
  // Plays on unheard in virtual time until the song has played songTime
  // from its start (or the run ends), as fast as the host allows: the song
  // is then where it would be at that time. What the card makes meanwhile
  // stays in its ring, whose oldest frames go as it fills.
  void skipTo(zv::Nanos songTime);
  // How long the song has played, from its start.
  zv::Nanos songTime() const;

 private:
  void rowTick();
  // When the script's next command is due; past the cap when none is left.
  zv::Nanos nextScriptTime() const;

  zv::Machine& machine_;
  zv::player::ModulePlayer& player_;
  const Options& options_;
  SongEnd songEnd_;
  bool running_ = false;
  bool nothingToPlay_ = false;  // the song has no channel in use: it ended at its start
  zv::Nanos startTime_ = 0;
  zv::Nanos capTime_ = 0;
  ControlState controls_;
  std::size_t scriptNext_ = 0;  // the script's first command not yet given
};

}  // namespace gf1play
