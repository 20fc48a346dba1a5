#pragma once
// Scripted keys for a run without a keyboard: "N:KEY,N:KEY,...", each key
// becoming pending at the N-th vertical retrace after the graphics mode was
// set (N = 1 is the first). KEY is one character or a key name (esc, enter,
// space, f1, left, ...; see keyNamed).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace zv::host {

struct ScriptedKey {
  std::int64_t retrace;
  Key key;
  bool operator==(const ScriptedKey&) const = default;
};

// In script order; throws std::invalid_argument saying what is wrong where.
std::vector<ScriptedKey> parseKeyScript(std::string_view script);

// Hands the keys to the keyboard as the retraces go by.
class KeyScriptPlayer {
 public:
  explicit KeyScriptPlayer(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
  // The graphics mode was set: counting starts again.
  void restart() { count_ = 0; }
  // One more retrace: the keys due now go to the keyboard.
  void retrace(Keyboard& keyboard);
  // Whether a key is still to come.
  bool pending() const;

 private:
  std::vector<ScriptedKey> keys_;
  std::int64_t count_ = 0;
};

}  // namespace zv::host
