#include "player/engine/player_start.h"

#include "player/module_player.h"

namespace zv::player {

// Playback has no engine behind it yet: nothing is installed, so there is
// nothing to take out.
void StartMusic(ModulePlayer&, std::int8_t, std::int8_t, std::uint8_t) {}

void StopMusic(ModulePlayer&) {}

}  // namespace zv::player
