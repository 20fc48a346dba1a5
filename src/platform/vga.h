#pragma once
// The VGA card as this machine's programs drive it: the DAC (3C7h-3C9h), the
// CRT controller's index/data pair (3D4h/3D5h), the input status register
// (3DAh) with its retrace bit on the machine's clock, and the mode state the
// BIOS sets (13h: 320x200 with 256 colours at A0000h, 3: 80x25 colour text).
//
// Timing is that of the 400-line modes (13h and 3 alike): 70.086 frames a
// second of 449 lines (31.469 kHz). Lines 0-399 are displayed; the vertical
// retrace covers lines 412 and 413; the display is blank from line 400 to the
// end of the frame and in the last fifth of every line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace zv {

// What the display shows at one moment, in the layout of one record of the
// VGA dump: the mode 13h frame, the DAC (6-bit red, green, blue per entry)
// and CRTC register 9 (the row height) as its whole byte.
struct VgaPicture {
  static constexpr std::size_t kFrameBytes = 64000;
  static constexpr std::size_t kDacBytes = 768;
  static constexpr std::size_t kRecordBytes = kFrameBytes + kDacBytes + 1;
  std::array<std::uint8_t, kFrameBytes> frame{};
  std::array<std::uint8_t, kDacBytes> dac{};
  std::uint8_t maxScanLine = 0;
};

namespace vga_timing {
constexpr std::int64_t kLinesPerFrame = 449;
constexpr std::int64_t kDisplayedLines = 400;
constexpr std::int64_t kRetraceFirstLine = 412;
constexpr std::int64_t kRetraceLines = 2;
// 70.086 frames x 449 lines = 31,468.614 lines per second.
constexpr std::int64_t kLineRateMilliHz = 31'468'614;

// The line (counted from time 0) that is being scanned at t.
std::int64_t lineAt(Nanos t);
// When line n begins.
Nanos lineStart(std::int64_t n);
bool inRetrace(Nanos t);
bool displayBlank(Nanos t);
// The start of the first vertical retrace after t (strictly later).
Nanos nextRetraceStart(Nanos t);
// When the retrace bit next changes after t.
Nanos nextRetraceChange(Nanos t);
}  // namespace vga_timing

class Vga {
 public:
  static constexpr std::uint8_t kModeGraphics = 0x13;
  static constexpr std::uint8_t kModeText = 0x03;
  static constexpr std::size_t kCrtcRegisters = 25;

  explicit Vga(Machine& machine);
  ~Vga();
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // The BIOS mode set: registers, the mode's default palette and (unless
  // keepMemory) cleared screen memory. Modes other than 13h and 3 are ignored.
  void setMode(std::uint8_t mode, bool keepMemory = false);
  std::uint8_t mode() const { return mode_; }

  std::uint8_t crtc(std::size_t index) const { return crtc_[index]; }
  std::uint8_t maxScanLine() const { return crtc_[9]; }
  std::array<std::uint8_t, 3> dacEntry(std::uint8_t index) const;
  // The picture as it stands now (under the device lock).
  VgaPicture picture();

  // Called at the start of every vertical retrace on the program's thread, with
  // the device lock held. Setting a handler starts the retrace events,
  // clearing it stops them.
  void setRetraceHandler(std::function<void()> handler);
  // Called after every mode set, with the new mode.
  void setModeHandler(std::function<void(std::uint8_t)> handler) { onMode_ = std::move(handler); }

 private:
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);
  std::uint8_t readStatus();
  void scheduleRetrace();

  Machine& m_;
  std::uint8_t mode_ = kModeText;

  std::array<std::uint8_t, 768> dac_{};
  std::uint8_t dacWriteIndex_ = 0;
  std::uint8_t dacReadIndex_ = 0;
  std::uint8_t dacWriteStep_ = 0;  // components latched of the entry being written
  std::uint8_t dacReadStep_ = 0;
  std::array<std::uint8_t, 3> dacLatch_{};
  bool dacReading_ = false;  // the last index written was the read index

  std::array<std::uint8_t, kCrtcRegisters> crtc_{};
  std::uint8_t crtcIndex_ = 0;

  Nanos statusValidUntil_ = 0;  // when the retrace bit last read changes

  std::function<void()> onRetrace_;
  std::function<void(std::uint8_t)> onMode_;
  Machine::EventId retraceEvent_ = 0;
};

// The default 256-colour palette the BIOS loads with mode 13h: 6-bit red,
// green and blue per entry.
std::array<std::uint8_t, 768> defaultGraphicsPalette();

}  // namespace zv
