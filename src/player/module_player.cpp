#include "player/module_player.h"

#include "player/engine/player_start.h"

namespace zv::player {

// DOS reads the module's header and takes the file name from the program's
// own data segment, so those buffers are reserved there once.
ModulePlayer::ModulePlayer(Machine& m, DataArea& data) : machine(m) {
  loader.headerBuffer = data.reserve(kHeaderBufferSize);
  loader.nameBuffer = data.reserve(kNameBufferSize);
  loader.emptyName = data.reserve(1);
  machine.memory().write8(loader.emptyName, 0);
}

ModulePlayer::~ModulePlayer() { StopMusic(*this); }

}  // namespace zv::player
