#include "module_load.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "player/player_entry.h"
#include "song_report.h"

namespace gf1play {

namespace zp = zv::player;

zv::PcConfig pcConfigFor(const Options& o, zv::TimeMode timeMode) {
  const std::filesystem::path path(o.file);
  zv::PcConfig config;
  config.timeMode = timeMode;
  config.layout = zv::MemoryLayout::Player;
  // DOS sees the module's directory as its current one and opens the file by its plain name.
  config.dosDirectory = path.has_parent_path() ? path.parent_path().string() : ".";
  return config;
}

bool loadModule(zp::ModulePlayer& player, const Options& o, std::uint16_t& status) {
  zp::SetCardIrq(player, zp::UltrasndIrq(player));
  zp::SetCardDma(player, zp::UltrasndDma(player));
  zp::SetCardPort(player, zp::UltrasndPort(player));
  if (player.card.cardPort == 0) {
    std::fprintf(stderr,
                 "gf1play: ULTRASND names no card (its value is empty, or its port is not one of 210 to 260): "
                 "the samples are placed but sent nowhere\n");
  }
  const std::string name = std::filesystem::path(o.file).filename().string();
  status = zp::Load(player, name, static_cast<std::uint16_t>(o.offset >> 16), static_cast<std::uint16_t>(o.offset),
                    o.dma ? 1 : 0);
  if (status == zp::kLoaded) return true;
  std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(), statusMessage(status, zp::GetFormat(player)).c_str());
  if (o.json) writeJsonFailure(std::cout, status, zp::GetFormat(player));
  return false;
}

}  // namespace gf1play
