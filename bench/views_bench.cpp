// gf1play's live views: one picture of each, taken from the demo's module
// two seconds into its playing, at 120 x 40. The terminal draws one every
// 1/15 s, so 15 times the time of one is the view's share of a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gf1play/card_view.h"
#include "gf1play/pattern_view.h"
#include "gf1play/player_view.h"
#include "gf1play/song_report.h"
#include "platform/pc.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

// Times the drawing of three terminal views of a playing song. Each benchmark gets its own
// PlayingRig from playing(), which loads the module, starts the music and lets two seconds of
// virtual time pass before the timed loop begins. The loops then take the player's state and draw
// it, without calling waitUntil again. The header is taken anew in each iteration, so its cost
// counts in all three results.
constexpr unsigned kColumns = 120;
constexpr unsigned kLines = 40;

struct PlayingRig {
  PlayingRig() : pc(configFor()), player(pc.machine, pc.data) {
    zp::SetCardIrq(player, zp::UltrasndIrq(player));
    zp::SetCardDma(player, zp::UltrasndDma(player));
    zp::SetCardPort(player, zp::UltrasndPort(player));
    loaded = zp::Load(player, "zwipo.xm", 0, 0, 1) == zp::kLoaded;
    // After a failed load the music is never started and samples stays empty; loaded remains
    // false, which keeps the destructor from calling StopMusic.
    if (!loaded) return;
    samples = samplePlaces(reportSong(player, 0));
    zp::StartMusic(player, -1, 36, 1);
    pc.machine.waitUntil(pc.machine.now() + 2 * zv::kNanosPerSecond);
  }
  ~PlayingRig() {
    if (loaded) zp::StopMusic(player);
  }
  static zv::PcConfig configFor() {
    zv::PcConfig c;
    c.dosDirectory = ZV_BUILD_DIR;
    c.environment = std::vector<std::string>{"ULTRASND=220,1,1,5,7"};
    c.layout = zv::MemoryLayout::Player;
    return c;
  }
  PlayerView header() { return takeView(pc.machine, player, ControlState{}, "zwipo", 2); }

  // Declared before player, which is built from its machine and data. The destructor's body runs
  // before either member goes, so StopMusic still has both.
  zv::Pc pc;
  zp::ModulePlayer player;
  bool loaded = false;
  std::vector<SamplePlace> samples;
};

// Returns null when the file is missing or does not load. The error is already set on state by
// then, so callers only have to return.
std::unique_ptr<PlayingRig> playing(benchmark::State& state) {
  if (!std::filesystem::exists(std::filesystem::path(ZV_BUILD_DIR) / "zwipo.xm")) {
    state.SkipWithError("zwipo.xm is missing from the build directory");
    return nullptr;
  }
  auto rig = std::make_unique<PlayingRig>();
  if (!rig->loaded) state.SkipWithError("zwipo.xm did not load");
  return rig->loaded ? std::move(rig) : nullptr;
}

void channelsView(benchmark::State& state) {
  auto rig = playing(state);
  if (!rig) return;
  for (auto _ : state) benchmark::DoNotOptimize(TextPicture::fromText(drawView(rig->header())));
}

void patternView(benchmark::State& state) {
  auto rig = playing(state);
  if (!rig) return;
  unsigned first = 0;
  for (auto _ : state) {
    const PatternWindow w = takePatternWindow(rig->pc.machine, rig->player, kLines / 2);
    benchmark::DoNotOptimize(drawPattern(rig->header(), w, kColumns, kLines, first));
  }
}

void cardView(benchmark::State& state) {
  auto rig = playing(state);
  if (!rig) return;
  for (auto _ : state) {
    const CardState card = takeCardState(rig->pc.machine, rig->pc.gf1);
    benchmark::DoNotOptimize(drawCard(rig->header(), card, rig->samples, kColumns, kLines));
  }
}

BENCHMARK(channelsView)->Unit(benchmark::kMicrosecond);
BENCHMARK(patternView)->Unit(benchmark::kMicrosecond);
BENCHMARK(cardView)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gf1play
