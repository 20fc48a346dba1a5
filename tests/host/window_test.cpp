#include "platform/host/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace zv::host {
namespace {

// Needs a display (tests/cli/window.sh runs these under Xvfb).
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!displayAvailable()) GTEST_SKIP() << "no display";
  }
  static PcConfig realTime() {
    PcConfig c;
    c.timeMode = TimeMode::RealTime;
    return c;
  }
  Pc pc{realTime()};
  Console console{STDIN_FILENO};

  void setMode(std::uint8_t mode) {
    Regs r;
    r.ax = mode;
    pc.machine.intr(0x10, r);
  }
  void waitRetraces(int n) {
    for (int i = 0; i < n; ++i) {
      while (pc.machine.in8(0x3DA) & 8) {
      }
      while (!(pc.machine.in8(0x3DA) & 8)) {
      }
    }
  }
};

TEST_F(Window, TheProgramsExitCodeComesBackWhenItEnds) {
  int code = runInWindow(pc, console, WindowOptions{1, false, {}, {}}, [&] {
    setMode(0x13);
    waitRetraces(5);
    setMode(0x03);
    return 7;
  });
  EXPECT_EQ(code, 7);
}

TEST_F(Window, ClosingTheWindowEndsTheRunWithCodeZero) {
  std::atomic<int> frames{0};
  int code = runInWindow(pc, console, WindowOptions{1, false, parseKeyScript("3:q"), {}}, [&] {
    setMode(0x13);
    for (;;) {
      waitRetraces(1);
      if (++frames == 5) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);  // as the window manager's close button does
      }
    }
    return 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_GE(frames.load(), 5);
  // The scripted key arrived at the third retrace, from the window's side.
  EXPECT_EQ(pc.keyboard.pop(), (Key{'q', 0x10}));
}

TEST(WindowKeys, WindowKeysBecomePcKeys) {
  struct Case {
    SdlKeyPress press;
    std::optional<Key> key;
  };
  const Case cases[] = {
      {{SDLK_ESCAPE, false}, Key{0x1B, 0x01}}, {{SDLK_RETURN, false}, Key{0x0D, 0x1C}},
      {{SDLK_LEFT, false}, Key{0, 0x4B}},      {{SDLK_F1, false}, Key{0, 0x3B}},
      {{SDLK_c, true}, Key{0x03, 0x2E}},       {{SDLK_a, false}, std::nullopt},  // letters come as text
  };
  for (const auto& c : cases) EXPECT_EQ(keyForSdl(c.press), c.key) << c.press.sym;
}

// A DISPLAY that names no server is no display, even though SDL's video then
// starts on a driver that draws into memory.
TEST(WindowDisplay, ADisplayNamingNoServerIsNone) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  auto display = saved("DISPLAY"), wayland = saved("WAYLAND_DISPLAY"), xdg = saved("XDG_RUNTIME_DIR");
  setenv("DISPLAY", ":987", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);  // nor a Wayland compositor to fall back on
  bool available = displayAvailable();
  restore("DISPLAY", display);
  restore("WAYLAND_DISPLAY", wayland);
  restore("XDG_RUNTIME_DIR", xdg);
  EXPECT_FALSE(available);
}

}  // namespace
}  // namespace zv::host
