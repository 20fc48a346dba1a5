#pragma once
// The names of the files a run of several modules writes: one output per
// module, named from the module's file.
#include <string>

namespace gf1play {

// The module file's name without its directory and its last extension:
// "music/arg.xm" gives "arg".
std::string moduleStem(const std::string& module);

// Whether --render's target is a directory: it ends in '/', or names a
// directory that exists.
bool namesDirectory(const std::string& target);

// --render's file for a module: DIR/<stem>.wav (.raw with --raw) for a
// directory; a pattern's %n replaced by the stem and %% by %; any other
// target (a plain name, "-") as it is.
std::string renderPath(const std::string& target, const std::string& module, bool raw);

// --stems' file for a channel (from 1) of a module: DIR/<stem>-NN.wav.
std::string stemPath(const std::string& dir, const std::string& module, int channel);

}  // namespace gf1play
