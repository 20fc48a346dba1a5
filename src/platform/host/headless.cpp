#include "platform/host/headless.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/host/png_file.h"
#include "platform/key_codes.h"

namespace zv::host {
namespace {

// The message for a failed write, with the system's reason while errno
// still holds it.
std::string writeError(const std::string& path) {
  const int error = errno;
  return "cannot write " + path + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string());
}

}  // namespace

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
    dumpFile_ = std::make_unique<OutputFile>(options_.dumpPath);
    dump_.open(dumpFile_->path(), std::ios::binary | std::ios::trunc);
    if (!dump_) throw std::runtime_error("cannot write " + options_.dumpPath + ": " + std::strerror(errno));
  }
  if (!options_.framesDirectory.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.framesDirectory, ec);
    if (ec || !std::filesystem::is_directory(options_.framesDirectory))
      throw std::runtime_error("cannot make the frame directory " + options_.framesDirectory);
  }
  if (!options_.wavPath.empty()) {
    soundPath_ = options_.wavPath;
  } else if (!options_.recordPath.empty()) {
    // The video's sound track waits in a file of its own until finish().
    std::string name = (std::filesystem::temp_directory_path() / "zorvelpantik-sound-XXXXXX.wav").string();
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) throw std::runtime_error("cannot make a file for the video's sound: " + std::string(std::strerror(errno)));
    close(fd);
    soundPath_ = name;
    soundIsOwn_ = true;
  }
  if (!soundPath_.empty()) {
    try {
      sound_ = std::make_unique<WavRecorder>(pc_.gf1, soundPath_, options_.soundRate);
    } catch (...) {
      if (soundIsOwn_) std::remove(soundPath_.c_str());
      throw;
    }
  }
  pc_.vga.setModeHandler([this](std::uint8_t mode) { onMode(mode); });
  pc_.vga.setRetraceHandler([this] { onRetrace(); });
  pc_.bios.setKeyHooks(consoleKeyHooks(pc_, console_, [this] { return waitForKey(); }));
}

Headless::~Headless() {
  recorder_.reset();
  sound_.reset();
  if (soundIsOwn_) std::remove(soundPath_.c_str());
  pc_.vga.setRetraceHandler({});
  pc_.vga.setModeHandler({});
  pc_.bios.setKeyHooks({});
}

void Headless::onMode(std::uint8_t mode) {
  graphics_ = mode == Vga::kModeGraphics;
  if (graphics_) script_.restart();
}

void Headless::onRetrace() {
  if (error_) return;
  try {
    // In text mode as well: the card may sound before the graphics start.
    if (sound_) sound_->pump();
    if (!graphics_) return;
    script_.retrace(pc_.keyboard);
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
    errno = 0;
    dump_.write(reinterpret_cast<const char*>(picture.frame.data()), picture.frame.size());
    dump_.write(reinterpret_cast<const char*>(picture.dac.data()), picture.dac.size());
    dump_.put(static_cast<char>(picture.maxScanLine));
    if (!dump_) throw std::runtime_error(writeError(options_.dumpPath));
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
  if (!recorder_) {
    recorder_ = std::make_unique<VideoRecorder>(options_.ffmpeg, options_.recordPath);
    firstPicture_ = pc_.machine.now();
  }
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
  if (error_) {
    // An output that failed has stopped the run: the others hold only part
    // of it, and their files stay as they were.
    dump_.close();
    dumpFile_.reset();
    sound_.reset();
    recorder_.reset();
    throw std::runtime_error(*error_);
  }
  finishDump();
  finishSound();
  finishVideo();
  if (error_) throw std::runtime_error(*error_);
}

void Headless::finishDump() {
  if (!dump_.is_open()) return;
  errno = 0;
  dump_.close();
  try {
    if (!dump_) throw std::runtime_error(writeError(options_.dumpPath));
    dumpFile_->commit();
  } catch (const std::exception& e) {
    if (!error_) error_ = e.what();
  }
  dumpFile_.reset();
}

void Headless::finishSound() {
  if (!sound_) return;
  try {
    sound_->finish();
  } catch (const std::exception& e) {
    if (!error_) error_ = e.what();
    // Half a sound track is no sound track.
    sound_.reset();
  }
}

void Headless::finishVideo() {
  if (!recorder_) return;
  try {
    if (sound_) {
      // The sound is cut to start where the video does.
      const double start = static_cast<double>(firstPicture_ - sound_->startTime()) / kNanosPerSecond;
      recorder_->finish(soundPath_, start);
    } else {
      recorder_->finish();
    }
  } catch (const std::exception& e) {
    if (!error_) error_ = e.what();
  }
  recorder_.reset();
}

}  // namespace zv::host
