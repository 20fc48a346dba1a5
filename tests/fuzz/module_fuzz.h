#pragma once
// What the fuzz targets do with one input, and what the test suite replays
// for every input that ever failed: the bytes become a module file in the
// emulated DOS's directory, a freshly built PC loads it as the demo does,
// and, for a run, the song plays for a few seconds of machine time with the
// card's synthesis running and drained, then stops and is released.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gf1/gf1_synth.h"
#include "platform/pc.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace zv::fuzzing {

inline constexpr const char* kModuleName = "MODULE.DAT";

// How the PC is set up and the song played.
struct RunSetup {
  MemoryLayout layout = MemoryLayout::Player;
  std::uint8_t dmaFlag = 1;
  std::uint8_t timerSource = 1;  // 0 the PC timer, otherwise the card's
  std::int8_t volume = -1;       // the player chooses by the channel count
  std::int8_t separation = 64;
  Nanos playTime = 0;  // 0: load only
};

// The load alone, with all free memory and DMA uploads.
inline RunSetup loadSetup() { return {}; }
// The demo's memory and timer, and 2.5 s of playback.
inline RunSetup playSetup() {
  RunSetup s;
  s.layout = MemoryLayout::Demo;
  s.playTime = 2'500'000'000;
  return s;
}

// A directory of the host's temporary space that lives as long as the object.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zv-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  std::uint8_t status = 0;
  std::int64_t framesDrained = 0;
  // After the release DOS gives out as much memory as before the load: the
  // stores were handed back, and no write past a store's end damaged the
  // memory control blocks between them.
  bool memoryGivenBack = false;
};

// What DOS answers for the largest free block (paragraphs), or its error code
// with bit 16 set when it cannot tell (a damaged chain).
inline std::uint32_t largestFreeBlock(Machine& machine) {
  Regs r;
  r.setAx(0x48, 0);
  r.bx = 0xFFFF;
  machine.intr(0x21, r);
  return r.ax == dos_error::kInsufficientMemory ? r.bx : 0x10000u | r.ax;
}

// Writes the bytes as the module file in directory, then loads (and plays) it.
inline RunResult runModule(const std::filesystem::path& directory, std::span<const std::uint8_t> bytes,
                           const RunSetup& setup) {
  std::ofstream(directory / kModuleName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  PcConfig config;
  config.dosDirectory = directory.string();
  config.environment = std::vector<std::string>{"ULTRASND=220,1,1,5,7"};
  config.layout = setup.layout;
  config.standardOutput = [](std::string_view) {};
  config.standardError = [](std::string_view) {};
  Pc pc(config);
  player::ModulePlayer p(pc.machine, pc.data);

  player::SetCardIrq(p, player::UltrasndIrq(p));
  player::SetCardDma(p, player::UltrasndDma(p));
  player::SetCardPort(p, player::UltrasndPort(p));
  const std::uint32_t freeBefore = largestFreeBlock(pc.machine);
  RunResult result;
  result.status = player::Load(p, kModuleName, 0, 0, setup.dmaFlag);
  if (result.status == player::kLoaded && setup.playTime > 0) {
    player::StartMusic(p, setup.volume, setup.separation, setup.timerSource);
    // Drained every 20 ms of machine time, as a host's sound output would.
    constexpr Nanos kStep = 20'000'000;
    std::vector<std::int16_t> frames;
    const Nanos end = pc.machine.now() + setup.playTime;
    while (pc.machine.now() < end) {
      pc.machine.waitUntil(std::min(end, pc.machine.now() + kStep));
      frames.clear();
      pc.gf1.synth().drain(frames);
      result.framesDrained += static_cast<std::int64_t>(frames.size() / 2);
    }
    player::StopMusic(p);
  }
  player::FreeSong(p);
  result.memoryGivenBack = largestFreeBlock(pc.machine) == freeBefore;
  return result;
}

}  // namespace zv::fuzzing
