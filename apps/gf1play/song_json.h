#pragma once
// What a load left in the player as one JSON object for tools (--info --json).
#include <cstdint>
#include <ostream>
#include <string>

#include "gf1play/song_report.h"

namespace gf1play {

void writeJson(std::ostream& out, const SongReport& song);
// The object a failed load gives tools: its status and the message.
void writeJsonFailure(std::ostream& out, std::uint16_t status, const std::string& message);

}  // namespace gf1play
