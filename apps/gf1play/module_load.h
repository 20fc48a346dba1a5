#pragma once
// The emulated PC that gf1play runs on and the load of the module into its
// card, as the demo does it.
#include <cstdint>

#include "options.h"
#include "platform/pc.h"
#include "player/module_player.h"

namespace gf1play {

// The player's memory layout, with DOS's current directory the module's own.
zv::PcConfig pcConfigFor(const Options& o, zv::TimeMode timeMode);

// Configures the card in the order the demo does (IRQ, DMA, port), then
// loads o.file, with the switches a load reads. On a failure it says why on
// stderr (and, with --json, as JSON on stdout) and returns false. A
// --start-order or --play-sample that the song does not hold ends the run
// (zv::ProgramExit with code 2, as a bad option does).
bool loadModule(zv::player::ModulePlayer& player, const Options& o, std::uint16_t& status);

}  // namespace gf1play
