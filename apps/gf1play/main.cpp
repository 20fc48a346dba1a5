// gf1play: the module player on an emulated PC with a GF1 card. It loads a
// module as the demo does (card settings from ULTRASND, samples uploaded by
// DMA when the card has a DMA channel) and then acts by its mode; --info
// reports what the load left in the player.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/pc.h"
#include "player/module_player.h"
#include "player/player_entry.h"
#include "song_report.h"

namespace {

namespace zp = zv::player;

struct Options {
  std::string file;
  bool info = false;
  bool json = false;
  bool dma = true;
  std::uint32_t offset = 0;
};

// Configures the card in the order the demo does (IRQ, DMA, port), then loads.
std::uint16_t loadModule(zp::ModulePlayer& player, const std::string& name, const Options& o) {
  zp::SetCardIrq(player, zp::UltrasndIrq(player));
  zp::SetCardDma(player, zp::UltrasndDma(player));
  zp::SetCardPort(player, zp::UltrasndPort(player));
  if (player.card.cardPort == 0) {
    std::fprintf(stderr,
                 "gf1play: ULTRASND names no card (its value is empty, or its port is not one of 210 to 260): "
                 "the samples are placed but sent nowhere\n");
  }
  return zp::Load(player, name, static_cast<std::uint16_t>(o.offset >> 16), static_cast<std::uint16_t>(o.offset),
                  o.dma ? 1 : 0);
}

int run(const Options& o) {
  namespace fs = std::filesystem;
  const fs::path path(o.file);
  zv::PcConfig config;
  config.timeMode = zv::TimeMode::Virtual;
  config.layout = zv::MemoryLayout::Player;
  // DOS sees the module's directory as its current one and opens the file by its plain name.
  config.dosDirectory = path.has_parent_path() ? path.parent_path().string() : ".";
  zv::Pc pc(config);
  zp::ModulePlayer player(pc.machine, pc.data);

  const std::uint16_t status = loadModule(player, path.filename().string(), o);
  if (status != zp::kLoaded) {
    std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(),
                 gf1play::statusMessage(status, zp::GetFormat(player)).c_str());
    if (o.json) gf1play::writeJsonFailure(std::cout, status, zp::GetFormat(player));
    return 1;
  }
  const gf1play::SongReport report = gf1play::reportSong(player, status);
  if (o.json) {
    gf1play::writeJson(std::cout, report);
  } else {
    gf1play::writeText(std::cout, o.file, report);
  }
  zp::FreeSong(player);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"gf1play: the GF1 wavetable module player on an emulated PC.\n"
               "Loads an XM module into the card's memory as the demo does, with the card\n"
               "at the port, DMA channel and IRQ that the ULTRASND variable names\n"
               "(220,1,1,5,7 when it is not set)."};
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("FILE", o.file, "the module file")->required();

  auto* modes = app.add_option_group("Modes", "what to do with the loaded module (one of them)");
  modes->add_flag("--info", o.info, "report the song, its instruments and samples");
  modes->require_option(1);

  app.add_flag("--json", o.json, "with --info: write one JSON object for tools");
  std::string dma = "on";
  app.add_option("--dma", dma, "upload the samples by DMA (on, the default) or by port writes (off)")
      ->check(CLI::IsMember({"on", "off"}))
      ->type_name("on|off");
  app.add_option("--offset", o.offset, "the module starts at this byte offset of the file")->type_name("BYTES");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  o.dma = dma == "on";
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gf1play: %s\n", e.what());
    return 1;
  }
}
