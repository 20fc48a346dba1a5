#include "module_load.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "player/engine/player_control.h"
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

namespace {

// The command line's choices that name a part of the song must be in it.
bool songHoldsChoices(const zp::ModulePlayer& player, const Options& o) {
  const std::uint16_t orders = zp::GetSongLength(player);
  if (o.startOrder && *o.startOrder >= orders) {
    std::fprintf(stderr, "gf1play: --start-order %u: the song has %u orders (0 to %d)\n", unsigned{*o.startOrder},
                 unsigned{orders}, orders - 1);
    return false;
  }
  if (!o.playSample) return true;
  const std::uint16_t instruments = zp::GetInstrumentCount(player);
  if (o.playSample->instrument >= instruments) {
    std::fprintf(stderr, "gf1play: --play-sample %u: the module's instruments are 1 to %u\n",
                 o.playSample->instrument + 1u, unsigned{instruments});
    return false;
  }
  const std::uint8_t samples = zp::GetSampleCount(player, o.playSample->instrument);
  if (samples == 0) {
    std::fprintf(stderr, "gf1play: --play-sample %u: the instrument has no samples\n", o.playSample->instrument + 1u);
    return false;
  }
  if (o.playSample->sample >= samples) {
    std::fprintf(stderr, "gf1play: --play-sample %u:%u: the instrument's samples are 1 to %u\n",
                 o.playSample->instrument + 1u, o.playSample->sample + 1u, unsigned{samples});
    return false;
  }
  return true;
}

}  // namespace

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
  // The load reads this switch; the period limits it sets from the song.
  zp::SetSpeedOnlyF(player, o.speedOnlyF ? 1 : 0);
  status = zp::Load(player, name, static_cast<std::uint16_t>(o.offset >> 16), static_cast<std::uint16_t>(o.offset),
                    o.dma ? 1 : 0);
  if (status == zp::kLoaded) {
    if (o.amigaLimits) zp::SetPeriodLimits(player, 1);
    // A choice the song does not hold is a bad command line, as a bad option is.
    if (!songHoldsChoices(player, o)) throw zv::ProgramExit{2};
    return true;
  }
  std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(), statusMessage(status, zp::GetFormat(player)).c_str());
  if (o.json) writeJsonFailure(std::cout, status, zp::GetFormat(player));
  return false;
}

}  // namespace gf1play
