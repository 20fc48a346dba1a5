#pragma once
// The live view of gf1play's playing: a picture of the player's state drawn
// in place on the terminal (ANSI), and the terminal's keyboard in raw mode.
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control.h"
#include "platform/machine.h"
#include "player/module_player.h"

namespace gf1play {

struct ChannelView {
  bool hasInstrument = false;  // a note has named an instrument since the start
  std::uint8_t semitone = 0;
  std::uint8_t octave = 0;
  std::uint16_t instrument = 0;  // 0-based
  std::uint16_t volume = 0;      // 0..64
  std::uint8_t level = 0;        // the level meter, 0..64
  bool muted = false;
};

struct PlayerView {
  std::string songName;
  unsigned order = 0;
  unsigned songLength = 0;
  unsigned pattern = 0;
  unsigned row = 0;
  unsigned speed = 0;
  unsigned bpm = 0;
  unsigned songSpeed = 0;  // the song's own, which a speed or BPM set by hand overrides
  unsigned songBpm = 0;
  bool paused = false;
  unsigned masterVolume = 64;
  int separation = 36;
  double elapsedSeconds = 0;
  std::vector<ChannelView> channels;
};

// Copies what the view shows from the player, with interrupts off so that
// no tick is seen half done.
PlayerView takeView(zv::Machine& machine, const zv::player::ModulePlayer& player, const ControlState& controls,
                    const std::string& songName, double elapsedSeconds);

// "C-4", "F#2"; "---" for a channel that plays nothing.
std::string noteText(const ChannelView& c);

// The whole picture, one line per '\n'.
std::string drawView(const PlayerView& v);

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
  // The keys typed since the last call.
  std::vector<Key> keys();

 private:
  termios saved_{};
  bool raw_ = false;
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
