#pragma once
// The picture of a song as it plays: song, order, pattern, row, tempo, what
// the listener has changed, and a line per channel with its note, instrument,
// volume and level meter. gf1play draws it on the terminal, the page in its
// player.
#include <cstdint>
#include <string>
#include <vector>

#include "gf1play/control.h"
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
  double lengthSeconds = -1;  // the song's length as the search found it; below 0 when not known
  unsigned song = 0;          // the song of the order list playing, from 1; 0 when not known
  unsigned songs = 0;         // the songs the order list holds
  bool runKeys = false;       // the front takes the seek and song keys (control.h's RunMove)
  std::vector<ChannelView> channels;
};

// Copies what the view shows from the player, with interrupts off so that
// no tick is seen half done.
PlayerView takeView(zv::Machine& machine, const zv::player::ModulePlayer& player, const ControlState& controls,
                    const std::string& songName, double elapsedSeconds);

// "C-4", "F#2"; "---" for a channel that plays nothing.
std::string noteText(const ChannelView& c);

// The picture's first lines, which the terminal's other views share: the
// song, where it is and its tempo, and what the listener has changed.
std::string drawHeader(const PlayerView& v);

// The whole picture, one line per '\n'.
std::string drawView(const PlayerView& v);

}  // namespace gf1play
