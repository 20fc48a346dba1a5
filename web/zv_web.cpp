// The demo in a web page: the emulated PC runs in virtual time inside the
// page's script. At each vertical retrace the card's sound goes to the page,
// resampled to its audio rate, and while the machine is ahead of the host's
// clock the picture is shown and the browser gets its turn until the next
// animation frame, so the demo keeps the display's 70 Hz pace. Keys come
// from the page; in text mode the clock stands still while the program waits
// for one, as at a terminal.
//
// In test mode the run does not wait for the host's clock: every retrace in
// graphics mode hands the page a hash of what the screen shows (frame,
// palette and CRTC 09h), and keys come from a script as with --keys.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo.h"
#include "demo/player_adapter.h"
#include "platform/host/key_script.h"
#include "platform/host/resampler.h"
#include "platform/host/scan_lines.h"
#include "platform/key_codes.h"
#include "platform/pc.h"

namespace {

// The page's side, in zorvelpantik_page.js.
// clang-format off
// DOS text is single bytes: each one becomes the character of its code, a
// piece at a time (a call takes only so many arguments).
EM_JS(void, pageText, (const char* text, int length), {
  let s = "";
  for (let at = 0; at < length; at += 4096)
    s += String.fromCharCode.apply(null, HEAPU8.subarray(text + at, text + Math.min(length, at + 4096)));
  Module.zvText(s);
});
EM_JS(void, pageMode, (int mode), { Module.zvMode(mode); });
EM_JS(void, pageFrame, (const std::uint8_t* rgb), { Module.zvFrame(rgb); });
EM_JS(void, pageSound, (const std::int16_t* frames, int count), { Module.zvSound(frames, count); });
EM_JS(void, pageDone, (int code), { Module.zvDone(code); });
EM_JS(void, pageFrameHash, (const char* hex), { Module.zvFrameHash(UTF8ToString(hex)); });
EM_ASYNC_JS(void, awaitAnimationFrame, (), {
  await new Promise(resolve => requestAnimationFrame(resolve));
});
// clang-format on

constexpr double kNanosPerMs = 1e6;
// The sample rates an AudioContext can have; the resampler takes any card
// rate to any of them.
constexpr int kMinAudioRate = 3000;
constexpr int kMaxAudioRate = 768000;
// Behind the host's clock by more than this (a hidden tab, a slow start),
// the pace starts afresh from where the machine stands instead of racing.
constexpr double kMaxLagMs = 250;
// The page is never kept from drawing and taking keys for longer than this.
constexpr double kMaxBusyMs = 50;
// In test mode the page gets its turn every so many retraces.
constexpr int kTestYieldFrames = 35;

// FNV-1a, 64 bits: the page and the native dump's reader hash the same bytes.
std::uint64_t fnv1a(std::uint64_t h, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001B3ull;
  }
  return h;
}

class WebFront {
 public:
  WebFront(int audioRate, bool test, std::vector<zv::host::ScriptedKey> keys)
      : pc_(config()), test_(test), script_(std::move(keys)), stream_(pc_.gf1), resampler_(audioRate),
        rgb_(zv::host::kScanRgbBytes) {
    pc_.vga.setModeHandler([this](std::uint8_t mode) { onMode(mode); });
    pc_.vga.setRetraceHandler([this] { onRetrace(); });
    zv::Bios::KeyHooks hooks;
    hooks.poll = [] {};
    hooks.wait = [this] { return waitForKey(); };
    pc_.bios.setKeyHooks(std::move(hooks));
  }

  int run() {
    zv::demo::Demo demo(pc_.machine, pc_.data);
    demo.player = zv::demo::makePlayerAdapter(pc_.machine, pc_.data);
    try {
      return zv::demo::RunDemo(demo);
    } catch (const zv::ProgramExit& e) {
      return e.code;
    }
  }

  void press(zv::Key key) { pc_.keyboard.push(key); }
  // The program ends at its next wait with exit code 0, as when the window closes.
  void stop() { pc_.machine.requestStop(0); }

 private:
  static zv::PcConfig config() {
    zv::PcConfig c;
    c.timeMode = zv::TimeMode::Virtual;
    c.dosDirectory = "/dos";
    // The page has no host environment: the card sits at its default place.
    c.environment = std::vector<std::string>{};
    c.standardOutput = [](std::string_view s) { pageText(s.data(), static_cast<int>(s.size())); };
    c.standardError = c.standardOutput;
    return c;
  }

  void onMode(std::uint8_t mode) {
    graphics_ = mode == zv::Vga::kModeGraphics;
    if (graphics_) script_.restart();
    pageMode(mode);
  }

  void onRetrace() {
    pumpSound();
    if (graphics_) {
      script_.retrace(pc_.keyboard);
      if (test_) hashFrame();
    }
    if (test_) {
      if (++sinceYield_ >= kTestYieldFrames) {
        sinceYield_ = 0;
        show();
        emscripten_sleep(0);
      }
      return;
    }
    pace();
  }

  // Ahead of the host's clock, the picture is shown and the page waits for
  // its next animation frame; behind it, the machine runs on.
  void pace() {
    const double hostMs = emscripten_get_now();
    const double machineMs = static_cast<double>(pc_.machine.now()) / kNanosPerMs;
    if (!paced_ || machineMs - (hostMs - originMs_) < -kMaxLagMs) {
      originMs_ = hostMs - machineMs;
      paced_ = true;
    }
    if (machineMs > hostMs - originMs_ || hostMs - lastYieldMs_ > kMaxBusyMs) {
      show();
      awaitAnimationFrame();
      lastYieldMs_ = emscripten_get_now();
    }
  }

  void show() {
    if (!graphics_) return;
    const zv::VgaPicture picture = pc_.vga.picture();
    zv::host::renderScanLines(picture, std::span<std::uint8_t, zv::host::kScanRgbBytes>(rgb_.data(), rgb_.size()));
    pageFrame(rgb_.data());
  }

  void hashFrame() {
    const zv::VgaPicture p = pc_.vga.picture();
    std::uint64_t h = 0xCBF29CE484222325ull;
    h = fnv1a(h, p.frame);
    h = fnv1a(h, p.dac);
    h = fnv1a(h, std::span<const std::uint8_t>(&p.maxScanLine, 1));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    pageFrameHash(hex);
  }

  void pumpSound() {
    stream_.take(cardFrames_, runs_);
    out_.clear();
    std::size_t at = 0;
    for (const zv::host::CardRun& run : runs_) {
      resampler_.process(run.rateMilliHz, std::span<const std::int16_t>(cardFrames_).subspan(at, run.frames * 2),
                         out_);
      at += run.frames * 2;
    }
    if (!out_.empty()) pageSound(out_.data(), static_cast<int>(out_.size() / 2));
  }

  // In text mode the clock stands still until the page gives a key; in
  // graphics mode it runs on by retraces (test mode: while scripted keys are
  // still to come, as a headless run does).
  zv::Key waitForKey() {
    for (;;) {
      if (auto k = pc_.keyboard.pop()) return *k;
      if (!graphics_) {
        awaitAnimationFrame();
        // A wait that the clock has already reached: a stop asked for meanwhile ends it.
        pc_.machine.waitUntil(pc_.machine.now());
        continue;
      }
      if (test_ && !script_.pending()) return zv::keys::kEnter;
      pc_.machine.waitUntil(zv::vga_timing::nextRetraceStart(pc_.machine.now()));
    }
  }

  zv::Pc pc_;
  bool test_;
  zv::host::KeyScriptPlayer script_;
  zv::host::CardStream stream_;
  zv::host::Resampler resampler_;
  std::vector<std::int16_t> cardFrames_;
  std::vector<zv::host::CardRun> runs_;
  std::vector<std::int16_t> out_;
  std::vector<std::uint8_t> rgb_;
  bool graphics_ = false;
  bool paced_ = false;
  double originMs_ = 0;     // host time at machine time 0, as the pace goes
  double lastYieldMs_ = 0;  // when the page last had its turn
  int sinceYield_ = 0;
};

WebFront* gFront = nullptr;

}  // namespace

extern "C" {

// Runs the demo to its end and returns its exit code, which the page's zvDone
// also receives. audioRate is the page's sound rate; test (non-zero) runs
// without the host's pace, keys as --keys takes them. Returns -1 when keys
// does not parse, the rate is not one a page can have, or a run is already
// going (the one run owns the page's turns); an error inside the run stops the
// page's module.
EMSCRIPTEN_KEEPALIVE int zv_run(int audioRate, int test, const char* keys) {
  if (gFront) return -1;
  if (audioRate < kMinAudioRate || audioRate > kMaxAudioRate) {
    pageDone(-1);
    return -1;
  }
  std::unique_ptr<WebFront> front;
  try {
    front = std::make_unique<WebFront>(audioRate, test != 0, zv::host::parseKeyScript(keys));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvelpantik: %s\n", e.what());
    pageDone(-1);
    return -1;
  }
  gFront = front.get();
  const int code = front->run();
  gFront = nullptr;
  pageDone(code);
  return code;
}

// A key from the page: one character, or a name as keyNamed takes it.
// Returns 0 when there is no run or no such key.
EMSCRIPTEN_KEEPALIVE int zv_key(const char* name) {
  if (!gFront) return 0;
  const std::optional<zv::Key> key = zv::keyNamed(name);
  if (!key) return 0;
  gFront->press(*key);
  return 1;
}

// Ends the run at its next wait (the page is closing, or has another use for
// the machine); returns 0 when there is no run.
EMSCRIPTEN_KEEPALIVE int zv_stop() {
  if (!gFront) return 0;
  gFront->stop();
  return 1;
}

}  // extern "C"
