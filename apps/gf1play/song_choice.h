#pragma once
// Which songs of the module a run plays, by --subsong: the whole order list
// from its start (or --start-order), one song of it, or each in turn.
#include <vector>

#include "gf1play/playback.h"
#include "gf1play/subsongs.h"
#include "options.h"

namespace gf1play {

struct SongChoice {
  std::vector<Subsong> found;  // the order list's songs; empty when not searched
  std::vector<Options> runs;   // what to play, in turn
  std::size_t first = 0;       // the index in found of runs[0], with --subsong
};

// Searches the songs when --subsong asks for them or always is set (the
// live view's keys choose among them). A song number past the list ends the
// program (zv::ProgramExit with code 2, as a bad option does).
SongChoice chooseSongs(const Options& o, bool always);

// Says on stderr that --seek went past the end of the run: the song's end or the cap.
void noteSeekPastEnd(const Options& run, const Playback& playback);

}  // namespace gf1play
