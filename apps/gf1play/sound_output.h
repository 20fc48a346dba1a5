#pragma once
// The sound file --render writes for a run: its format by --raw and the
// name's extension, tagged with the song's title.
#include <string>

#include "options.h"
#include "platform/host/sound_file.h"

namespace gf1play {

zv::host::SoundFileSpec soundOutput(const Options& o, const std::string& path, const std::string& title);

}  // namespace gf1play
