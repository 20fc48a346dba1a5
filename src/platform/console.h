#pragma once
// The text console's key source: the host terminal, or whatever standard
// input is redirected from. A terminal is read one key at a time, without
// echo, in raw mode that lasts only for the read; the terminal's own settings
// come back afterwards, also when the program ends on an error or a signal.
// A pipe or file gives one byte a key; at its end every read answers Enter.
#include <optional>

#include "platform/keyboard.h"

namespace zv {

class Console {
 public:
  explicit Console(int fd);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Waits for one key. What the program wrote before is flushed first, so the
  // question is on screen when the answer is read.
  Key readKey();
  // A key that is already there, without waiting.
  std::optional<Key> pollKey();

  bool isTerminal() const { return terminal_; }

 private:
  std::optional<Key> read(bool wait);

  int fd_;
  bool terminal_;
  bool ended_ = false;  // end of input was seen
};

}  // namespace zv
