#include "demo_front.h"

#include <emscripten.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "demo/demo.h"
#include "demo/player_adapter.h"
#include "page_bridge.h"
#include "platform/host/scan_lines.h"

namespace zv::web {
namespace {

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

PcConfig demoConfig() {
  PcConfig c;
  c.timeMode = TimeMode::Virtual;
  c.dosDirectory = "/dos";
  // The page has no host environment: the card sits at its default place.
  c.environment = std::vector<std::string>{};
  c.standardOutput = [](std::string_view s) { pageText(s); };
  c.standardError = c.standardOutput;
  return c;
}

}  // namespace

DemoFront::DemoFront(int audioRate, bool test, std::vector<host::ScriptedKey> keys)
    : pc_(demoConfig()), test_(test), script_(std::move(keys)), sound_(pc_.gf1, audioRate),
      rgb_(host::kScanRgbBytes) {
  pc_.vga.setModeHandler([this](std::uint8_t mode) { onMode(mode); });
  pc_.vga.setRetraceHandler([this] { onRetrace(); });
  Bios::KeyHooks hooks;
  hooks.poll = [] {};
  hooks.wait = [this] { return waitForKey(); };
  pc_.bios.setKeyHooks(std::move(hooks));
}

int DemoFront::run() {
  demo::Demo demo(pc_.machine, pc_.data);
  demo.player = demo::makePlayerAdapter(pc_.machine, pc_.data);
  try {
    return demo::RunDemo(demo);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

void DemoFront::onMode(std::uint8_t mode) {
  graphics_ = mode == Vga::kModeGraphics;
  if (graphics_) script_.restart();
  pageMode(mode);
}

void DemoFront::onRetrace() {
  sound_.pump();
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
  pace_.pace(pc_.machine.now(), [this] { show(); });
}

void DemoFront::show() {
  if (!graphics_) return;
  const VgaPicture picture = pc_.vga.picture();
  host::renderScanLines(picture, std::span<std::uint8_t, host::kScanRgbBytes>(rgb_.data(), rgb_.size()));
  pageFrame(rgb_.data());
}

void DemoFront::hashFrame() {
  const VgaPicture p = pc_.vga.picture();
  std::uint64_t h = 0xCBF29CE484222325ull;
  h = fnv1a(h, p.frame);
  h = fnv1a(h, p.dac);
  h = fnv1a(h, std::span<const std::uint8_t>(&p.maxScanLine, 1));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  pageFrameHash(hex);
}

// In text mode the clock stands still until the page gives a key; in
// graphics mode it runs on by retraces (test mode: while scripted keys are
// still to come, as a headless run does).
Key DemoFront::waitForKey() {
  for (;;) {
    if (auto k = pc_.keyboard.pop()) return *k;
    if (!graphics_) {
      awaitHostTurn();
      // A wait that the clock has already reached: a stop asked for meanwhile ends it.
      pc_.machine.waitUntil(pc_.machine.now());
      continue;
    }
    if (test_ && !script_.pending()) return keys::kEnter;
    pc_.machine.waitUntil(vga_timing::nextRetraceStart(pc_.machine.now()));
  }
}

}  // namespace zv::web
