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

// Set by SIGINT, SIGTERM and SIGHUP while a run plays (with or without the
// view) or renders. The handler only notes the signal; the run's loop asks.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  static bool raised();
  static int caught();  // the signal's number, 0 while none came
};

// For a run whose outputs are complete: when a quit signal stopped it, the
// program ends by that same signal (standard output flushed first), as it
// would have ended without them; a shell sees 128 + its number, and a
// script's loop stops at Ctrl-C. Otherwise returns code.
int endBySignal(int code);

}  // namespace gf1play
