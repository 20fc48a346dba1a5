// A whole song rendered through the library's C API against the same song
// rendered the way gf1play --render does it (the shared run of a song into
// a WAV file through the recorder, which mixes and resamples on threads of
// its own). Both give the same frames; the CPU time is the whole process's,
// every thread's. The API's counters also tell the heap a handle holds with
// its song loaded and playing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gf1play/gf1play.h"
#include "gf1play/playback.h"
#include "gf1play/song_load.h"
#include "platform/host/wav_recorder.h"
#include "platform/pc.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace {

const char* kModules[] = {ZV_BUILD_DIR "/zwipo.xm", "/usr/share/pachi/music/stage3.s3m"};

// The heap in use, large blocks (mapped on their own) included.
std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// As gf1play --render MODULE runs, into a file thrown away.
void renderLikeGf1play(const std::string& module, const std::string& wav) {
  gf1play::Options o;
  o.mode = gf1play::Mode::Render;
  o.file = module;
  o.wavPath = wav;
  zv::PcConfig config = gf1play::pcConfigFor(o, zv::TimeMode::Virtual);
  config.environment = std::vector<std::string>{};
  zv::Pc pc(config);
  zv::player::ModulePlayer player(pc.machine, pc.data);
  gf1play::configureCard(player);
  if (gf1play::loadSong(player, o, std::filesystem::path(module).filename().string()) != 0) return;
  zv::host::WavRecorder recorder(pc.gf1, wav, o.rate);
  {
    gf1play::Playback playback(pc.machine, player, o);
    playback.start();
    playback.runInVirtualTime(1000, [&] {
      recorder.pump();
      return true;
    });
    playback.stop();
    recorder.finish();
  }
  zv::player::FreeSong(player);
}

void BM_RenderAsGf1play(benchmark::State& state) {
  const std::string module = kModules[state.range(0)];
  const std::string wav = (std::filesystem::temp_directory_path() / "zv_bench_render.wav").string();
  for (auto _ : state) renderLikeGf1play(module, wav);
  std::filesystem::remove(wav);
  state.SetLabel(std::filesystem::path(module).filename().string());
}
BENCHMARK(BM_RenderAsGf1play)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// frames: the frames asked for at each call, as a sound device's callback
// would; out, when given, takes them as a WAV file's data does.
void renderThroughApi(const std::string& module, std::size_t frames, std::size_t& heap, long& total,
                      std::FILE* out = nullptr) {
  gf1play_player* p = nullptr;
  const std::size_t before = heapInUse();
  gf1play_create(&p);
  if (gf1play_load_file(p, module.c_str()) != GF1PLAY_OK) {
    gf1play_destroy(p);
    return;
  }
  std::vector<std::int16_t> buffer(2 * frames);
  long n = 0;
  total = 0;
  bool measured = false;
  while ((n = gf1play_render(p, buffer.data(), frames)) > 0) {
    total += n;
    if (out && std::fwrite(buffer.data(), 4, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) break;
    // A second in: the song's run at its full size.
    if (!measured && total >= 44100) {
      heap = heapInUse() - before;
      measured = true;
    }
  }
  gf1play_destroy(p);
}

void BM_RenderThroughApi(benchmark::State& state) {
  const std::string module = kModules[state.range(0)];
  const auto frames = static_cast<std::size_t>(state.range(1));
  std::size_t heap = 0;
  long total = 0;
  for (auto _ : state) renderThroughApi(module, frames, heap, total);
  state.counters["handle_MB"] = static_cast<double>(heap) / (1 << 20);
  state.counters["music_s"] = static_cast<double>(total) / 44100;
  state.SetLabel(std::filesystem::path(module).filename().string());
}
BENCHMARK(BM_RenderThroughApi)
    ->Args({0, 8192})
    ->Args({0, 512})
    ->Args({1, 8192})
    ->Args({1, 512})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// As the WAV example writes its file.
void BM_RenderThroughApiToFile(benchmark::State& state) {
  const std::string module = kModules[state.range(0)];
  const std::string wav = (std::filesystem::temp_directory_path() / "zv_bench_api.raw").string();
  std::size_t heap = 0;
  long total = 0;
  for (auto _ : state) {
    std::FILE* out = std::fopen(wav.c_str(), "wb");
    if (!out) {
      state.SkipWithError("cannot write the file");
      break;
    }
    renderThroughApi(module, 8192, heap, total, out);
    std::fclose(out);
  }
  std::filesystem::remove(wav);
  state.SetLabel(std::filesystem::path(module).filename().string());
}
BENCHMARK(BM_RenderThroughApiToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
