#include "player/module_player.h"

namespace zv::player {

ModulePlayer::ModulePlayer(Machine& m, DataArea&) : machine(m) {}

}  // namespace zv::player
