#pragma once
// The songs one order list holds. Game modules often keep several tunes in
// one list, each ending in a jump back or a stop: the first song starts at
// order 0, and each further one at the first order that no earlier song
// played; each ends where song_end.h finds the end of a song. The search
// plays them silently in virtual time, each for the run's passes.
#include <cstdint>
#include <vector>

#include "gf1play/run_options.h"
#include "platform/machine.h"
#include "platform/types.h"
#include "player/module_player.h"

namespace gf1play {

struct Subsong {
  std::uint16_t firstOrder = 0;
  zv::Nanos length = 0;  // from its start to its end, or to the cap
  bool ended = false;    // it ended by itself before the cap
};

// Plays the loaded song (not playing) from each first order in turn with
// o's switches, timer and cap; the machine must not follow the host's clock
// while it does. Finds at least one song: the one from order 0.
std::vector<Subsong> findSubsongs(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o);

// findSubsongs on a PC of its own, with the module of o loaded there as on
// the run's: the run's machine keeps its clock. Empty when the load fails.
std::vector<Subsong> searchSubsongs(const Options& o);

// The options for one song of the list: the run's, from its first order.
Options subsongOptions(const Options& o, const Subsong& song);

}  // namespace gf1play
