#pragma once
// gf1play's modes, each a whole run from the load to the exit code: 0 when
// the run went to its end, 1 when the module or an output failed. A render
// or trace stopped by a quit signal completes its files and then ends the
// program by that signal (endBySignal in live_view.h).
#include "options.h"

namespace gf1play {

// Where a listener goes from a file that plays: on to the next when it ends,
// or where a key says.
enum class FileStep { Next, Previous, Quit };

// The command line's files in turn, each run by the mode; 1 when any of them
// failed, 2 when a check of the command line failed.
int runFiles(const Options& o, const ListOptions& list);  // files.cpp

int runInfo(const Options& o);    // info.cpp
int runTrace(const Options& o);   // trace.cpp
int runRender(const Options& o);  // render.cpp
// Sets step when a key asks for another file, or to quit.
int runPlay(const Options& o, FileStep& step);  // play.cpp
// --play-sample, with --render or through the sound device.
int runPlaySample(const Options& o);  // play_sample.cpp

}  // namespace gf1play
