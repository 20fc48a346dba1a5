#pragma once
// The live view of gf1play's playing: the player's picture (player_view.h)
// drawn in place on the terminal (ANSI), and the terminal's keyboard in raw
// mode.
#include <termios.h>

#include <string>
#include <vector>

#include "gf1play/control.h"
#include "gf1play/player_view.h"

namespace gf1play {

// The terminal in raw mode for the run: no echo, keys without Enter, the
// cursor hidden and the picture on the alternate screen. Everything is
// restored by the destructor, and termination signals end the run through
// quitRequested() so the destructor runs on those exits too.
class LiveTerminal {
 public:
  LiveTerminal();
  ~LiveTerminal();
  LiveTerminal(const LiveTerminal&) = delete;
  LiveTerminal& operator=(const LiveTerminal&) = delete;

  // Draws the picture over the last one.
  void show(const std::string& picture);
  // The keys typed since the last call; a sequence still arriving waits for
  // the next.
  std::vector<Key> keys();

 private:
  termios saved_{};
  bool raw_ = false;
  KeyReader reader_;
};

// Set by SIGINT, SIGTERM and SIGHUP while a run plays (with or without the view).
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  static bool raised();
};

}  // namespace gf1play
