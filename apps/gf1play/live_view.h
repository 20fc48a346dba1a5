#pragma once
// The live view of gf1play's playing: a view's picture (views.h) drawn in
// place on the terminal, only the lines that changed since the last
// picture, in colour unless NO_COLOR is set; on a dumb terminal (TERM
// dumb or unset) plain lines, a picture at a time. The terminal's keyboard
// in raw mode.
#include <termios.h>

#include <string>
#include <vector>

#include "gf1play/control.h"
#include "gf1play/text_picture.h"
#include "platform/types.h"

namespace gf1play {

struct TerminalSize {
  unsigned columns = 80;
  unsigned lines = 24;
};

// The terminal in raw mode for the run: no echo, keys without Enter, the
// cursor hidden and the picture on the alternate screen. Everything is
// restored by the destructor; termination signals end the run through
// QuitSignals so the destructor runs on those exits too, and a fault
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) restores the terminal
// before the signal takes its course. A resize (SIGWINCH) redraws the
// whole picture at the new size.
class LiveTerminal {
 public:
  LiveTerminal();
  ~LiveTerminal();
  LiveTerminal(const LiveTerminal&) = delete;
  LiveTerminal& operator=(const LiveTerminal&) = delete;

  TerminalSize size() const { return size_; }
  // Takes a resize that came since the last call; true when one did.
  bool takeResize();
  // Draws the picture over the last one, cut to the terminal's size.
  void show(const TextPicture& picture, zv::Nanos now);
  // The keys typed since the last call; a sequence still arriving waits for
  // the next.
  std::vector<Key> keys();

 private:
  void redraw(const TextPicture& picture);
  void print(const TextPicture& picture, zv::Nanos now);

  bool dumb_ = false;    // no cursor control: plain lines
  bool colour_ = false;  // SGR attributes for the pictures' styles
  TerminalSize size_;
  std::vector<PictureLine> shown_;  // what the screen holds, line by line
  std::string printed_;             // a dumb terminal's last picture
  zv::Nanos printedAt_ = 0;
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
