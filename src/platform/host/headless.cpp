#include "platform/host/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/host/png_file.h"
#include "platform/key_codes.h"

namespace zv::host {

Bios::KeyHooks consoleKeyHooks(Pc& pc, Console& console, std::function<Key()> graphicsWait) {
  Bios::KeyHooks hooks;
  hooks.poll = [&pc, &console] {
    if (pc.vga.mode() != Vga::kModeText) return;
    if (auto k = console.pollKey()) pc.keyboard.push(*k);
  };
  hooks.wait = [&pc, &console, graphicsWait = std::move(graphicsWait)] {
    if (pc.vga.mode() == Vga::kModeText) return console.readKey();
    return graphicsWait();
  };
  return hooks;
}

Headless::Headless(Pc& pc, Console& console, HeadlessOptions options)
    : pc_(pc), console_(console), options_(std::move(options)), script_(options_.keys), rgb_(kScanRgbBytes) {
  if (!options_.dumpPath.empty()) {
    dump_.open(options_.dumpPath, std::ios::binary | std::ios::trunc);
    if (!dump_) throw std::runtime_error("cannot write " + options_.dumpPath + ": " + std::strerror(errno));
  }
  if (!options_.framesDirectory.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.framesDirectory, ec);
    if (ec || !std::filesystem::is_directory(options_.framesDirectory))
      throw std::runtime_error("cannot make the frame directory " + options_.framesDirectory);
  }
  pc_.vga.setModeHandler([this](std::uint8_t mode) { onMode(mode); });
  pc_.vga.setRetraceHandler([this] { onRetrace(); });
  pc_.bios.setKeyHooks(consoleKeyHooks(pc_, console_, [this] { return waitForKey(); }));
}

Headless::~Headless() {
  pc_.vga.setRetraceHandler({});
  pc_.vga.setModeHandler({});
  pc_.bios.setKeyHooks({});
}

void Headless::onMode(std::uint8_t mode) {
  graphics_ = mode == Vga::kModeGraphics;
  if (graphics_) script_.restart();
}

void Headless::onRetrace() {
  if (!graphics_) return;
  script_.retrace(pc_.keyboard);
  if (error_) return;
  try {
    writeFrame(pc_.vga.picture());
  } catch (const std::exception& e) {
    // Nothing more can be recorded: the run ends at its next wait and
    // finish() reports why.
    error_ = e.what();
    pc_.machine.requestStop(1);
  }
}

void Headless::writeFrame(const VgaPicture& picture) {
  ++frames_;
  if (dump_.is_open()) {
    dump_.write(reinterpret_cast<const char*>(picture.frame.data()), picture.frame.size());
    dump_.write(reinterpret_cast<const char*>(picture.dac.data()), picture.dac.size());
    dump_.put(static_cast<char>(picture.maxScanLine));
    if (!dump_) throw std::runtime_error("cannot write " + options_.dumpPath);
  }
  if (options_.framesDirectory.empty() && options_.recordPath.empty()) return;
  std::span<std::uint8_t, kScanRgbBytes> rgb(rgb_.data(), kScanRgbBytes);
  renderScanLines(picture, rgb);
  if (!options_.framesDirectory.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(frames_));
    writePng(options_.framesDirectory + name, kScanWidth, kScanLines, rgb);
  }
  if (options_.recordPath.empty()) return;
  // The video starts with its first frame: a run that never shows a picture
  // leaves no empty video behind.
  if (!recorder_) recorder_ = std::make_unique<VideoRecorder>(options_.ffmpeg, options_.recordPath);
  recorder_->frame(rgb);
}

// A read that finds no key in graphics mode: the clock runs on to the
// scripted keys still to come; once there are none, nothing can answer it.
Key Headless::waitForKey() {
  for (;;) {
    if (auto k = pc_.keyboard.pop()) return *k;
    if (!script_.pending()) return keys::kEnter;
    pc_.machine.waitUntil(vga_timing::nextRetraceStart(pc_.machine.now()));
  }
}

void Headless::finish() {
  pc_.vga.setRetraceHandler({});
  if (dump_.is_open()) {
    dump_.close();
    if (!dump_ && !error_) error_ = "cannot write " + options_.dumpPath;
  }
  if (recorder_) {
    try {
      recorder_->finish();
    } catch (const std::exception& e) {
      if (!error_) error_ = e.what();
    }
    recorder_.reset();
  }
  if (error_) throw std::runtime_error(*error_);
}

}  // namespace zv::host
