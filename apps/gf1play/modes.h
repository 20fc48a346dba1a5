#pragma once
// gf1play's modes, each a whole run from the load to the exit code: 0 when
// the run went to its end, 1 when the module or an output failed. A render
// or trace stopped by a quit signal completes its files and then ends the
// program by that signal (endBySignal in live_view.h).
#include "options.h"

namespace gf1play {

int runInfo(const Options& o);    // info.cpp
int runTrace(const Options& o);   // trace.cpp
int runRender(const Options& o);  // render.cpp
int runPlay(const Options& o);    // play.cpp
// --play-sample, with --render or through the sound device.
int runPlaySample(const Options& o);  // play_sample.cpp

}  // namespace gf1play
