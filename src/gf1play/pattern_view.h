#pragma once
// The pattern view: the rows around the one playing, read from the song's
// packed patterns in emulated memory, a column per channel in the module's
// own tracker notation (cell_notation.h), the playing row in the middle.
#include <cstdint>
#include <vector>

#include "gf1play/player_view.h"
#include "gf1play/text_picture.h"
#include "platform/machine.h"
#include "player/loader/song_data.h"
#include "player/module_player.h"

namespace gf1play {

struct PatternWindow {
  std::uint8_t formatCode = 0;
  unsigned channels = 0;  // the song's channels
  unsigned order = 0;
  unsigned pattern = 0;
  unsigned rowCount = 0;  // the pattern's rows
  unsigned row = 0;       // the row playing
  unsigned firstRow = 0;  // the row of rows[0]
  std::vector<zv::player::RowBuffer> rows;
  std::vector<bool> muted;  // per channel
};

// The rows from `around` above the playing one to `around` below it, as far
// as the pattern has them; taken with interrupts off, so the row is the one
// the last row tick read.
PatternWindow takePatternWindow(zv::Machine& machine, const zv::player::ModulePlayer& player, unsigned around);

// Channels of this format a picture of `width` columns holds (at least 1).
unsigned channelsThatFit(std::uint8_t formatCode, unsigned width);

// The picture in `width` x `height`: the header, a heading of channel
// numbers, the rows (the playing one marked with '>' and kCursorRow) and a
// line of keys. The channels shown start at firstChannel (0-based), which
// is brought back within the song's channels when it lies beyond the last
// that can start a full width.
TextPicture drawPattern(const PlayerView& header, const PatternWindow& w, unsigned width, unsigned height,
                        unsigned& firstChannel);

}  // namespace gf1play
