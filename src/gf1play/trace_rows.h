#pragma once
// The row trace as CSV: a header, one line per row tick at the machine time
// the player reads the row, then the time the song ends.
#include <string>

#include "gf1play/song_end.h"
#include "platform/types.h"

namespace zv::player {
struct ModulePlayer;
}

namespace gf1play {

inline constexpr const char* kTraceHeader = "time_s,order,pattern,row,speed,bpm\n";

// "file,PATH": the line before a file's trace among several; a path with a
// comma, a quote or a line break is quoted as CSV quotes it.
std::string traceFileLine(const std::string& path);

// The row's line; the pattern field stays empty for an order outside the list.
void appendTraceRow(std::string& out, const RowTick& tick, const zv::player::ModulePlayer& player);
// "end,SECONDS".
void appendTraceEnd(std::string& out, zv::Nanos end);

}  // namespace gf1play
