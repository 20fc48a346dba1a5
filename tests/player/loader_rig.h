#pragma once
// An emulated PC with DOS, DMA and a GF1 card, a module player on it, and a
// temporary directory that DOS shows as its current one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace zv::testing {

inline std::filesystem::path makeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zv-loader-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
  return pattern;
}

struct LoaderRig {
  static PcConfig configFor(const std::filesystem::path& dir, const std::string& ultrasnd, MemoryLayout layout) {
    PcConfig c;
    c.dosDirectory = dir.string();
    c.environment = std::vector<std::string>{ultrasnd};
    c.layout = layout;
    return c;
  }

  explicit LoaderRig(const std::string& ultrasnd = "ULTRASND=220,1,1,5,7", MemoryLayout layout = MemoryLayout::Player)
      : dir(makeTempDirectory()), pc(configFor(dir, ultrasnd, layout)), player(pc.machine, pc.data) {}
  ~LoaderRig() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // After a refused load: no module size, neither store held, and DOS's
  // largest free block as large as before the load.
  void expectNothingHeld(std::uint16_t freeBefore) {
    EXPECT_EQ(player.song.moduleByteSize, 0u);
    EXPECT_EQ(player.loader.patternStore.segment, 0);
    EXPECT_EQ(player.loader.instrumentStore.segment, 0);
    EXPECT_EQ(largestFree(), freeBefore);
  }

  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  }

  // Card set-up as the demo makes it, then the load.
  std::uint8_t load(const std::string& name, std::uint32_t offset = 0, std::uint8_t dma = 1) {
    player::SetCardIrq(player, player::UltrasndIrq(player));
    player::SetCardDma(player, player::UltrasndDma(player));
    player::SetCardPort(player, player::UltrasndPort(player));
    return player::Load(player, name, static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset),
                        dma);
  }

  // The largest free DOS block, in paragraphs.
  std::uint16_t largestFree() {
    Regs r;
    r.setAx(0x48, 0);
    r.bx = 0xFFFF;
    pc.machine.intr(0x21, r);
    return r.bx;
  }
  // Takes paragraphs of DOS memory away from the loader; returns the block's segment.
  std::uint16_t allocate(std::uint16_t paragraphs) {
    Regs r;
    r.setAx(0x48, 0);
    r.bx = paragraphs;
    pc.machine.intr(0x21, r);
    return r.carry ? 0 : r.ax;
  }

  std::vector<std::uint8_t> card(std::uint32_t address, std::uint32_t n) const {
    const auto dram = pc.gf1.dram();
    return {dram.begin() + address, dram.begin() + address + n};
  }

  std::filesystem::path dir;
  Pc pc;
  player::ModulePlayer player;
};

}  // namespace zv::testing
