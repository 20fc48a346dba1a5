#include "platform/host/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host/headless.h"
#include "platform/host/scan_lines.h"
#include "platform/key_codes.h"

namespace zv::host {

namespace {

enum UserEvent : Sint32 { kPicture, kMode, kDone };

struct NamedSdlKey {
  SDL_Keycode sym;
  const char* name;
};
constexpr NamedSdlKey kSdlKeys[] = {
    {SDLK_ESCAPE, "esc"},   {SDLK_RETURN, "enter"},  {SDLK_KP_ENTER, "enter"}, {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},      {SDLK_F1, "f1"},         {SDLK_F2, "f2"},          {SDLK_F3, "f3"},
    {SDLK_F4, "f4"},        {SDLK_F5, "f5"},         {SDLK_F6, "f6"},          {SDLK_F7, "f7"},
    {SDLK_F8, "f8"},        {SDLK_F9, "f9"},         {SDLK_F10, "f10"},        {SDLK_F11, "f11"},
    {SDLK_F12, "f12"},      {SDLK_UP, "up"},         {SDLK_DOWN, "down"},      {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"},  {SDLK_HOME, "home"},     {SDLK_END, "end"},        {SDLK_PAGEUP, "pgup"},
    {SDLK_PAGEDOWN, "pgdn"}, {SDLK_INSERT, "ins"},   {SDLK_DELETE, "del"},
};

std::int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What the program's thread (its retrace event) hands to the window's
// thread: pictures, each with the host's steady time when it is due.
class Mailbox {
 public:
  // Pictures waiting at most: a window that falls behind skips the oldest.
  static constexpr std::size_t kSlots = 16;
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();

  explicit Mailbox(Uint32 eventType) : type_(eventType), slots_(kSlots) {}

  void postPicture(const VgaPicture& p, std::int64_t due) {
    {
      std::lock_guard lock(mutex_);
      if (count_ == kSlots) {
        first_ = (first_ + 1) % kSlots;
        --count_;
      }
      Slot& slot = slots_[(first_ + count_) % kSlots];
      slot.picture = p;
      slot.due = due;
      ++count_;
    }
    // One notice at a time: the window takes every picture there is.
    if (!picturePending_.exchange(true)) push(kPicture);
  }
  // The latest picture due by now into out (those due before it are
  // skipped); false when none is. next: when the next one is due.
  bool takeDue(std::int64_t now, VgaPicture& out, std::int64_t& next) {
    picturePending_.store(false);
    std::lock_guard lock(mutex_);
    std::size_t due = 0;
    while (due < count_ && slots_[(first_ + due) % kSlots].due <= now) ++due;
    if (due > 0) out = slots_[(first_ + due - 1) % kSlots].picture;
    first_ = (first_ + due) % kSlots;
    count_ -= due;
    next = count_ > 0 ? slots_[first_].due : kNone;
    return due > 0;
  }
  void push(UserEvent code) const {
    SDL_Event e{};
    e.type = type_;
    e.user.code = code;
    SDL_PushEvent(&e);
  }

 private:
  struct Slot {
    VgaPicture picture;
    std::int64_t due = 0;
  };
  Uint32 type_;
  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  std::atomic<bool> picturePending_{false};
};

class Screen {
 public:
  Screen(const WindowOptions& options) : options_(options), rgb_(kScanRgbBytes) {}
  ~Screen() { close(); }

  bool open() {
    if (window_) return true;
    int scale = options_.scale > 0 ? options_.scale : fittingScale();
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("zorvelpantik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                               240 * scale, flags);
    if (!window_) return fail("window");
    // A software renderer draws into the window's own surface: that goes to
    // the display as it is (X's shared memory), not through a texture of a
    // GL renderer underneath, which without a GPU renders in software too,
    // with a thread for every core. The user's setting of the hint wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return fail("renderer");
    // The 400 scan lines fill a 4:3 picture; whole multiples of 320x240 keep
    // every column the same width.
    SDL_RenderSetLogicalSize(renderer_, 320, 240);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScanWidth, kScanLines);
    if (!texture_) return fail("texture");
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_RendererInfo info;
    targets_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    clear();
    return true;
  }

  void close() {
    shown_.reset();
    dropStage();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

  bool isOpen() const { return window_ != nullptr; }

  // Converts and shows the picture, unless it is the one on show already.
  void show(const VgaPicture& picture) {
    if (!texture_) return;
    if (shown_ && shown_->frame == picture.frame && shown_->dac == picture.dac &&
        shown_->maxScanLine == picture.maxScanLine)
      return;
    if (!shown_) shown_ = std::make_unique<VgaPicture>();
    *shown_ = picture;
    renderScanLines(picture, std::span<std::uint8_t, kScanRgbBytes>(rgb_.data(), kScanRgbBytes));
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScanWidth * 3);
    present();
  }

  void present() {
    if (!renderer_) return;
    SDL_Texture* picture = stage() ? stage_ : texture_;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, picture, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  // 400 scan lines shown on N x 240 pixel rows: copied straight, some lines
  // would come out a pixel taller than others. The picture is first blown up
  // by whole numbers to N x 320 columns and a multiple of 400 lines at least
  // as tall as the output, then smoothed down to the output's rows, so every
  // line gets the same height and the columns stay sharp. Without target
  // textures the scan lines go straight to the window.
  bool stage() {
    if (!targets_) return false;
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    int n = std::max(1, static_cast<int>(scaleX));
    int lines = (240 * n + kScanLines - 1) / kScanLines;
    if (!stage_ || stageScale_ != n) {
      dropStage();
      stage_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, kScanWidth * n,
                                 kScanLines * lines);
      if (!stage_) {
        targets_ = false;
        return false;
      }
      SDL_SetTextureScaleMode(stage_, SDL_ScaleModeLinear);
      stageScale_ = n;
    }
    // The logical size applies to target textures too: leave it while drawing there.
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_SetRenderTarget(renderer_, stage_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetLogicalSize(renderer_, 320, 240);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    return true;
  }

  void dropStage() {
    if (stage_) SDL_DestroyTexture(stage_);
    stage_ = nullptr;
    stageScale_ = 0;
  }

  void clear() {
    std::fill(rgb_.begin(), rgb_.end(), std::uint8_t{0});
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScanWidth * 3);
    present();
  }

  static int fittingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    int scale = 3;
    while (scale > 1 && (320 * scale > usable.w * 9 / 10 || 240 * scale > usable.h * 9 / 10)) --scale;
    return scale;
  }

  bool fail(const char* what) {
    std::fprintf(stderr, "zorvelpantik: cannot make the %s: %s\n", what, SDL_GetError());
    close();
    return false;
  }

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* stage_ = nullptr;  // the scan lines blown up by whole numbers
  int stageScale_ = 0;
  bool targets_ = false;  // the renderer can draw into textures
  std::vector<std::uint8_t> rgb_;
  std::unique_ptr<VgaPicture> shown_;  // the picture in the texture
};

void pushText(Keyboard& keyboard, const char* text) {
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c <= 0x7E) keyboard.push(keyForAscii(c));  // other characters have no PC key here
  }
}

}  // namespace

std::optional<Key> keyForSdl(SdlKeyPress press) {
  for (const NamedSdlKey& k : kSdlKeys)
    if (k.sym == press.sym) return keyNamed(k.name);
  if (press.control && press.sym >= SDLK_a && press.sym <= SDLK_z)
    return keyForAscii(static_cast<std::uint8_t>(press.sym - SDLK_a + 1));
  return std::nullopt;
}

bool displayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x && *x) && !(wayland && *wayland)) return false;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (ok) {
    // When the named display cannot be reached, SDL falls back to drivers
    // that draw into memory: a window there is seen by nobody.
    const char* driver = SDL_GetCurrentVideoDriver();
    ok = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  }
  SDL_Quit();
  return ok;
}

int runInWindow(Pc& pc, Console& console, const WindowOptions& options, const std::function<int()>& program) {
  // Ctrl+C on the terminal ends the process as usual instead of becoming a
  // window event the program thread might never see.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "zorvelpantik: cannot start the display: %s\n", SDL_GetError());
    return 1;
  }
  Uint32 eventType = SDL_RegisterEvents(1);
  Mailbox mailbox(eventType);
  Screen screen(options);
  KeyScriptPlayer script(options.keys);
  std::atomic<bool> graphics{false};

  pc.vga.setModeHandler([&](std::uint8_t mode) {
    graphics.store(mode == Vga::kModeGraphics);
    if (mode == Vga::kModeGraphics) script.restart();
    mailbox.push(kMode);
  });
  pc.vga.setRetraceHandler([&] {
    if (!graphics.load()) return;
    script.retrace(pc.keyboard);
    mailbox.postPicture(pc.vga.picture(), steadyNow() + (options.soundDelay ? options.soundDelay() : 0));
  });
  pc.bios.setKeyHooks(consoleKeyHooks(pc, console, [&pc] {
    // A key from the window: wait for it in short steps of the clock, so a
    // closed window ends the wait.
    for (;;) {
      if (auto k = pc.keyboard.pop()) return *k;
      pc.machine.waitUntil(pc.machine.now() + kNanosPerSecond / 1000);
    }
  }));

  // The program's thread is the emulated processor: its port accesses and
  // waits move the clock with the host's, and run the retrace event and
  // every interrupt handler. This thread only shows what it posts, takes
  // keys and asks for the stop.
  pc.machine.startRealTime();
  int exitCode = 0;
  std::exception_ptr failure;
  std::thread runner([&] {
    try {
      exitCode = program();
    } catch (const ProgramExit& e) {
      exitCode = e.code;
    } catch (...) {
      failure = std::current_exception();
    }
    mailbox.push(kDone);
  });

  bool running = true;
  auto shown = std::make_unique<VgaPicture>();
  std::int64_t nextDue = Mailbox::kNone;
  while (running) {
    // Asleep until an event comes or the next picture is due.
    SDL_Event e;
    bool got = false;
    if (nextDue == Mailbox::kNone) {
      got = SDL_WaitEvent(&e) != 0;
    } else {
      const std::int64_t wait = std::max<std::int64_t>(0, (nextDue - steadyNow() + 999'999) / 1'000'000);
      got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<std::int64_t>(wait, 1000))) != 0;
    }
    if (mailbox.takeDue(steadyNow(), *shown, nextDue) && screen.isOpen()) screen.show(*shown);
    if (!got) continue;
    if (e.type == eventType) {
      switch (e.user.code) {
        case kMode:
          if (graphics.load()) {
            if (!screen.open()) pc.machine.requestStop(1);
          } else {
            screen.close();
          }
          break;
        case kPicture:  // taken above
          break;
        case kDone:
          running = false;
          break;
        default:
          break;
      }
      continue;
    }
    switch (e.type) {
      case SDL_QUIT:
        pc.machine.requestStop(0);
        screen.close();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          pc.machine.requestStop(0);
          screen.close();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          screen.present();
        }
        break;
      case SDL_KEYDOWN:
        if (auto k = keyForSdl({e.key.keysym.sym, (e.key.keysym.mod & KMOD_CTRL) != 0})) pc.keyboard.push(*k);
        break;
      case SDL_TEXTINPUT:
        pushText(pc.keyboard, e.text.text);
        break;
      default:
        break;
    }
  }
  runner.join();
  pc.machine.stopRealTime();
  pc.vga.setRetraceHandler({});
  pc.vga.setModeHandler({});
  pc.bios.setKeyHooks({});
  screen.close();
  // Only the video: a sound device around the run keeps its own subsystem.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (failure) std::rethrow_exception(failure);
  return exitCode;
}

}  // namespace zv::host
