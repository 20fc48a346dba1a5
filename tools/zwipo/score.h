// "zwipo": the demo's music, as a readable score.
#pragma once

#include <string>
#include <vector>

#include "xm_writer.h"

namespace zv::zwipo {

// The whole song with its instruments; mistakes in the score are reported in
// errors (and the song must not be written then).
Song composeSong(std::vector<std::string>& errors);

}  // namespace zv::zwipo
