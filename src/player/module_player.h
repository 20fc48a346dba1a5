#pragma once
// The module player: one context object holding every record and table the
// player's routines reach directly, so a test can make a fresh player.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/data_area.h"
#include "platform/machine.h"
#include "player/card/card_config.h"
#include "player/engine/channel_state.h"
#include "player/engine/player_state.h"
#include "player/loader/loader_state.h"
#include "player/loader/sample_upload.h"
#include "player/loader/song_data.h"

namespace zv::player {

struct ModulePlayer {
  ModulePlayer(Machine& machine, DataArea& data);
  // Gives the interrupt back if playback still runs: the handler in the
  // vector table refers to this player.
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  Machine& machine;
  CardConfig card;       // where the card sits (environment, setters)
  SongHeader song;       // the loaded song's header
  RowBuffer rowBuffer;   // shared by the converters and the engine's row fetch
  LoaderState loader;    // load status, file handle, stores, header buffer
  UploadState upload;    // DMA priming and upload mode
  PlayerState state;     // engine globals (timing, position, volumes)
  ChannelStates channels;  // one per pattern channel
  bool speedOnlyF = false;

  // For the host's tools, not the player's own: called inside the interrupt
  // handler at the end of every row tick, so a tracer sees each row as it is
  // played, at the machine time it is played. rowFromLoopJump tells that the
  // row tick's fetch came from a pattern loop's jump back (a pattern loop
  // repeats rows on purpose; any other return to a played row ends the song).
  std::function<void()> rowTickObserver;
  bool rowFromLoopJump = false;

  // Where the row after the engine's last row read starts in the pattern
  // store, so that rows read in order are found without walking their
  // pattern from its first row. A change of the store forgets it.
  struct NextRow {
    std::uint32_t patternStart = 0;  // 0: nothing known
    std::uint16_t row = 0;
    std::uint32_t address = 0;
    std::uint32_t storeEnd = 0;
  };
  NextRow nextRow;
};

// The channels the engine plays and the card voices they drive: the song's
// first channelCount, at most the 32 records.
inline std::size_t usedChannels(const ModulePlayer& player) {
  return std::min<std::size_t>(player.song.channelCount, kMaxChannels);
}

}  // namespace zv::player
