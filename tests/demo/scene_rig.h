#pragma once
// A PC as the program flow leaves it before its scenes: the font pointer
// fetched, both screen buffers allocated, mode 13h set. Frames are counted at
// the retrace waits; a watcher sees each frame at the scene's key test, when
// the frame is on screen and the scene's buffers still hold what made it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/pc.h"

namespace zv::demo::testing {

class SceneRig {
 public:
  explicit SceneRig(const std::string& dosDirectory = ".");

  int frames() const { return frames_; }
  // Called once a frame, at the first key test after the frame was shown,
  // with the number of frames shown so far.
  void watch(std::function<void(int frame)> watcher) { watcher_ = std::move(watcher); }
  void press(std::uint8_t ascii, std::uint8_t scan = 0) { pc.keyboard.push(Key{ascii, scan}); }

  std::vector<std::uint8_t> screen() const;  // the 64,000 bytes of the frame
  std::vector<std::uint8_t> bytes(FarPtr at, std::uint32_t n) const;
  std::array<std::uint8_t, 3> dac(int index) const { return pc.vga.dacEntry(static_cast<std::uint8_t>(index)); }

  Pc pc;
  Demo demo;

 private:
  int frames_ = 0;
  int watchedFrame_ = 0;
  bool retraceBit_ = true;
  std::function<void(int)> watcher_;
};

constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kEscapeScan = 0x01;

}  // namespace zv::demo::testing
