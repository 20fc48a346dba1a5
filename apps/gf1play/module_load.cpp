#include "module_load.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "player/player_entry.h"
#include "song_json.h"

namespace gf1play {

namespace zp = zv::player;

bool loadModule(zp::ModulePlayer& player, const Options& o, std::uint16_t& status) {
  configureCard(player);
  if (player.card.cardPort == 0) {
    std::fprintf(stderr,
                 "gf1play: ULTRASND names no card (its value is empty, or its port is not one of 210 to 260): "
                 "the samples are placed but sent nowhere\n");
  }
  status = loadSong(player, o, std::filesystem::path(o.file).filename().string());
  if (status == zp::kLoaded) {
    // A choice the song does not hold is a bad command line, as a bad option is.
    if (const std::string missing = missingChoice(player, o); !missing.empty()) {
      std::fprintf(stderr, "gf1play: %s\n", missing.c_str());
      throw zv::ProgramExit{2};
    }
    return true;
  }
  std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(), statusMessage(status, zp::GetFormat(player)).c_str());
  if (o.json) writeJsonFailure(std::cout, status, zp::GetFormat(player));
  return false;
}

}  // namespace gf1play
