/*
 * Turns --subsong into the list of runs that the callers play one after another, and words the
 * notice for a seek that leaves nothing to play. Each run is a full copy of the options, so a
 * caller needs no case of its own for one song or many.
 */
#include "song_choice.h"

#include <cstdio>

#include "platform/machine.h"

namespace gf1play {

SongChoice chooseSongs(const Options& o, bool always) {
  SongChoice c;
  if (!o.subsong) {
    c.runs.push_back(o);
    if (always) c.found = searchSubsongs(o);
    return c;
  }
  c.found = searchSubsongs(o);
  const auto n = static_cast<std::size_t>(*o.subsong);
  if (n > c.found.size()) {
    std::fprintf(stderr, "gf1play: %s: --subsong %zu: the order list holds %zu %s (--info lists them)\n",
                 o.file.c_str(), n, c.found.size(), c.found.size() == 1 ? "song" : "songs");
    throw zv::ProgramExit{2};
  }
  if (*o.subsong == kAllSubsongs) {
    for (const Subsong& song : c.found) c.runs.push_back(subsongOptions(o, song));
  } else {
    // Song numbers count from 1: --subsong 3 gives first = 2 and plays found[2].
    c.first = n - 1;
    c.runs.push_back(subsongOptions(o, c.found[c.first]));
  }
  return c;
}

void noteSeekPastEnd(const Options& run, const Playback& playback) {
  std::fprintf(stderr, "gf1play: --seek %g s is past the %s at %g s: nothing is left to play\n",
               static_cast<double>(run.seek) / 1e9, playback.songEnded() ? "song's end" : "--seconds cap",
               static_cast<double>(playback.endTime() - playback.startTime()) / 1e9);
}

}  // namespace gf1play
