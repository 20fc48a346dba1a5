// --info: what the load left in the player and the songs its order list
// holds, for people or as JSON.
#include <iostream>

#include "modes.h"
#include "module_load.h"
#include "player/player_entry.h"
#include "gf1play/song_report.h"
#include "song_json.h"

namespace gf1play {

int runInfo(const Options& o) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zv::player::ModulePlayer player(pc.machine, pc.data);
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;
  SongReport report = reportSong(player, status);
  report.subsongs = findSubsongs(pc.machine, player, o);
  if (o.json) {
    writeJson(std::cout, report);
  } else {
    writeText(std::cout, o.file, report);
  }
  zv::player::FreeSong(player);
  return 0;
}

}  // namespace gf1play
