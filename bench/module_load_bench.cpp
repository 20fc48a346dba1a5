// Loading an XM module into the card's memory, with the samples sent by DMA
// and by port writes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/pc.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace zv::player {
namespace {

// Times a full module load on an emulated PC, once by DMA and once by port writes for each of two
// songs. Each benchmark builds one LoadRig before the timed loop, loads the same module into it
// again and again, and reports the bytes loaded per second and the card memory in use after the
// last load. If the module file is absent or a load fails, the benchmark stops with an error
// message.
constexpr char kSolarwolfMusic[] = "/usr/share/games/solarwolf/data/music";

struct LoadRig {
  explicit LoadRig(const std::string& directory) : pc(configFor(directory)), player(pc.machine, pc.data) {
    SetCardIrq(player, UltrasndIrq(player));
    SetCardDma(player, UltrasndDma(player));
    SetCardPort(player, UltrasndPort(player));
  }
  static PcConfig configFor(const std::string& directory) {
    PcConfig c;
    c.dosDirectory = directory;
    c.environment = std::vector<std::string>{"ULTRASND=220,1,1,5,7"};
    c.layout = MemoryLayout::Player;
    return c;
  }
  // Must stay above player: members are built in this order, and player is constructed from pc's
  // machine and data.
  Pc pc;
  ModulePlayer player;
};

void loadModule(benchmark::State& state, const char* directory, const char* name, std::uint8_t dma) {
  if (!std::filesystem::exists(std::filesystem::path(directory) / name)) {
    state.SkipWithError((std::string(directory) + "/" + name + " is missing").c_str());
    return;
  }
  auto rig = std::make_unique<LoadRig>(directory);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // A load releases what the one before it held, so one rig serves every run.
    if (Load(rig->player, name, 0, 0, dma) != kLoaded) {
      state.SkipWithError("the module did not load");
      return;
    }
    // Summed per load, because SetBytesProcessed wants the total over all iterations.
    bytes += GetModuleSize(rig->player);
  }
  state.SetBytesProcessed(bytes);
  state.counters["card_bytes"] = static_cast<double>(GetCardMemoryUsed(rig->player));
}

BENCHMARK_CAPTURE(loadModule, zwipo_dma, ZV_BUILD_DIR, "zwipo.xm", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadModule, zwipo_ports, ZV_BUILD_DIR, "zwipo.xm", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadModule, arg_dma, kSolarwolfMusic, "arg.xm", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadModule, arg_ports, kSolarwolfMusic, "arg.xm", 0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv::player
