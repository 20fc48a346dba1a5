#pragma once
// gf1play's load of the module: the load of song_load.h with what it says
// about it on stderr (and, with --json, on stdout).
#include <cstdint>

#include "gf1play/song_load.h"
#include "options.h"

namespace gf1play {

// Loads o.file. On a failure it says why on stderr (and, with --json, as
// JSON on stdout) and returns false. A --start-order or --play-sample that
// the song does not hold ends the run (zv::ProgramExit with code 2, as a bad
// option does).
bool loadModule(zv::player::ModulePlayer& player, const Options& o, std::uint16_t& status);

}  // namespace gf1play
