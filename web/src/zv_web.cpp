// The page's entry points: the demo, the module player and the WAV render,
// each on an emulated PC of its own. The demo and the player are runs that
// wait for the page (one at a time: the run owns the page's turns); keys and
// a stop reach the run while it waits. A render goes on in steps beside them.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo_front.h"
#include "gf1play/control.h"
#include "page_bridge.h"
#include "player_front.h"
#include "render_job.h"
#include "sound_pump.h"

namespace {

namespace zw = zv::web;

// A module the page is given larger than this is refused before it is
// stored: the player's memory and the card's hold far less.
constexpr int kMaxModuleBytes = 64 << 20;
// The demo's song in the page's file system, beside the demo's other data.
constexpr const char* kDemoSongPath = "/dos/zwipo.xm";

zw::DemoFront* gDemo = nullptr;
zw::PlayerFront* gPlayer = nullptr;
std::unique_ptr<zw::RenderJob> gRender;
std::string gModulePath;  // the module stored last; empty when none is
std::string gModuleName;  // the name it came under

bool running() { return gDemo || gPlayer; }

// A module the page stored goes when another takes its place (the demo's
// song stays where the page carries it).
void forgetStoredModule() {
  if (gModulePath.rfind(zw::kModuleDirectory, 0) != 0) return;
  std::error_code error;
  std::filesystem::remove(gModulePath, error);
  gModulePath.clear();
}

bool audioRateOk(int rate) { return rate >= zw::kMinAudioRate && rate <= zw::kMaxAudioRate; }

// A run's end for the page, whatever ended it; an error inside the run is
// told to the page and ends it with code -1.
template <typename Run>
int finishRun(Run&& run) {
  int code = -1;
  try {
    code = run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvelpantik: %s\n", e.what());
    zw::pageMessage(e.what());
  }
  zw::pageDone(code);
  return code;
}

}  // namespace

extern "C" {

// Runs the demo to its end and returns its exit code, which the page's zvDone
// also receives. audioRate is the page's sound rate; test (non-zero) runs
// without the host's pace, keys as --keys takes them. Returns -1 when keys
// does not parse, the rate is not one a page can have, or a run is already
// going.
EMSCRIPTEN_KEEPALIVE int zv_run(int audioRate, int test, const char* keys) {
  if (running()) return -1;
  if (!audioRateOk(audioRate)) {
    zw::pageDone(-1);
    return -1;
  }
  std::unique_ptr<zw::DemoFront> front;
  try {
    front = std::make_unique<zw::DemoFront>(audioRate, test != 0, zv::host::parseKeyScript(keys));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvelpantik: %s\n", e.what());
    zw::pageDone(-1);
    return -1;
  }
  gDemo = front.get();
  const int code = finishRun([&] { return front->run(); });
  gDemo = nullptr;
  return code;
}

// Stores a module the page was given (size bytes at data, which the page
// allocated with malloc and this call frees) as the one the player and the
// render take. name is the name it came under. Returns 0, or 1 when it is
// too large or cannot be stored (the page is told why).
EMSCRIPTEN_KEEPALIVE int zv_store_module(std::uint8_t* data, int size, const char* name) {
  const std::unique_ptr<std::uint8_t, decltype(&std::free)> owned(data, &std::free);
  if (size < 0 || size > kMaxModuleBytes) {
    zw::pageMessage("the file is larger than the 64 MB a module may have here");
    return 1;
  }
  forgetStoredModule();
  std::error_code error;
  std::filesystem::create_directories(zw::kModuleDirectory, error);
  gModulePath = zw::storedModulePath(name);
  gModuleName = name;
  std::ofstream file(gModulePath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), size);
  file.close();
  if (!file) {
    zw::pageMessage("the file cannot be stored for the player");
    gModulePath.clear();
    return 1;
  }
  return 0;
}

// Takes the demo's own song, which the page carries, as the module the
// player and the render take. Returns 0.
EMSCRIPTEN_KEEPALIVE int zv_use_demo_song() {
  forgetStoredModule();
  gModulePath = kDemoSongPath;
  gModuleName = std::filesystem::path(kDemoSongPath).filename().string();
  return 0;
}

// Plays the stored module to its end, a quit key or a stop, with the live
// view; test (non-zero) runs without the host's pace and gives the page the
// row trace at the end. script is --script's text (empty for none). Returns
// 0 when it played, 1 when the module cannot be loaded (the page is told
// why), -1 when there is no module, the rate or script is bad, or a run is
// already going.
EMSCRIPTEN_KEEPALIVE int zv_play(int audioRate, int test, const char* script) {
  if (running()) return -1;
  std::string error;
  std::vector<gf1play::TimedCommand> commands;
  if (script && *script) {
    auto parsed = gf1play::parseScript(script, error);
    if (!parsed) {
      zw::pageMessage("the script: " + error);
      zw::pageDone(-1);
      return -1;
    }
    commands = std::move(*parsed);
  }
  if (gModulePath.empty() || !audioRateOk(audioRate)) {
    zw::pageDone(-1);
    return -1;
  }
  std::unique_ptr<zw::PlayerFront> front;
  try {
    front = std::make_unique<zw::PlayerFront>(gModulePath, gModuleName, audioRate, test != 0, std::move(commands));
  } catch (const std::exception& e) {
    zw::pageMessage(e.what());
    zw::pageDone(-1);
    return -1;
  }
  gPlayer = front.get();
  const int code = finishRun([&] { return front->run(); });
  gPlayer = nullptr;
  return code;
}

// A key from the page for the run that waits: one character, or a name as
// the demo's keyNamed or the player's keys take it. Returns 0 when there is
// no run or no such key.
EMSCRIPTEN_KEEPALIVE int zv_key(const char* name) {
  if (gDemo) {
    const std::optional<zv::Key> key = zv::keyNamed(name);
    if (!key) return 0;
    gDemo->press(*key);
    return 1;
  }
  if (gPlayer) {
    const std::optional<gf1play::Key> key = zw::playerKey(name);
    if (!key) return 0;
    gPlayer->key(*key);
    return 1;
  }
  return 0;
}

// A click on channel's scope (from 0) for the player playing: solo
// (non-zero) hears that channel alone, or all again; otherwise its mute
// toggles. Returns 0 when no player plays.
EMSCRIPTEN_KEEPALIVE int zv_channel_click(int channel, int solo) {
  if (!gPlayer) return 0;
  gPlayer->channelClick(channel, solo != 0);
  return 1;
}

// Moves the player playing to the order (from 0), as the order list's click
// asks. Returns 0 when no player plays or there is no such order.
EMSCRIPTEN_KEEPALIVE int zv_order(int order) {
  if (!gPlayer || order < 0 || order >= gf1play::kOrders) return 0;
  gPlayer->command({gf1play::CommandKind::Order, order});
  return 1;
}

// Plays the player's song on from ms milliseconds after its start: forward
// silently from where it is, back from its start again (past its end, the
// song ends). Returns 0 when no player plays or ms is below 0 or past a
// day.
EMSCRIPTEN_KEEPALIVE int zv_seek(int ms) {
  constexpr int kMaxSeekMs = 86'400'000;
  if (!gPlayer || ms < 0 || ms > kMaxSeekMs) return 0;
  gPlayer->seek(static_cast<zv::Nanos>(ms) * 1'000'000);
  return 1;
}

// Plays the song of the order list (from 0, as the page's zvSongs lists
// them) from its start. Returns 0 when no player plays or song is below 0.
EMSCRIPTEN_KEEPALIVE int zv_song(int song) {
  if (!gPlayer || song < 0) return 0;
  gPlayer->chooseSong(song);
  return 1;
}

// Ends the run at its next wait (the page is closing, or has another use for
// the page); returns 0 when there is no run.
EMSCRIPTEN_KEEPALIVE int zv_stop() {
  if (gDemo) {
    gDemo->stop();
    return 1;
  }
  if (gPlayer) {
    gPlayer->stop();
    return 1;
  }
  return 0;
}

// Starts rendering the stored module into a WAV file at rate (0 the card's
// own, 44100 or 48000), in place of a render not finished. Returns 0, or 1
// when there is no module, the rate is none of those or the module cannot be
// loaded (the page is told why).
EMSCRIPTEN_KEEPALIVE int zv_render_start(int rate) {
  gRender.reset();
  zv::host::SoundRate soundRate = zv::host::SoundRate::Native;
  if (rate == 44'100) {
    soundRate = zv::host::SoundRate::Hz44100;
  } else if (rate == 48'000) {
    soundRate = zv::host::SoundRate::Hz48000;
  } else if (rate != 0) {
    zw::pageMessage("a WAV file is written at the card's own rate, 44100 or 48000 Hz");
    return 1;
  }
  if (gModulePath.empty()) {
    zw::pageMessage("no module to render");
    return 1;
  }
  try {
    auto job = std::make_unique<zw::RenderJob>(gModulePath, soundRate);
    if (const std::string why = job->start(); !why.empty()) {
      zw::pageMessage(why);
      return 1;
    }
    gRender = std::move(job);
  } catch (const std::exception& e) {
    zw::pageMessage(e.what());
    return 1;
  }
  return 0;
}

// Renders up to musicMs more of the song. Returns the progress in 1/1000
// (1000: the file is complete), or -1 when there is no render or it failed
// (the page is told why; the render is dropped).
EMSCRIPTEN_KEEPALIVE int zv_render_step(int musicMs) {
  if (!gRender) return -1;
  try {
    if (gRender->step(musicMs)) return 1000;
    return static_cast<int>(gRender->progress() * 999);
  } catch (const std::exception& e) {
    zw::pageMessage(e.what());
    gRender.reset();
    return -1;
  }
}

// The complete file's bytes and size (null and 0 until it is complete); they
// stay until the next render starts or zv_render_end.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zv_render_data() {
  return gRender && !gRender->bytes().empty() ? gRender->bytes().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int zv_render_size() {
  return gRender ? static_cast<int>(gRender->bytes().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE void zv_render_end() { gRender.reset(); }

}  // extern "C"
