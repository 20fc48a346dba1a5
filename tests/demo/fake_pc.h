#pragma once
// A machine with just enough of a VGA card, BIOS and DOS for the demo's
// routines: a DAC and CRTC that remember what was written, an input status
// register that runs through retraces read by read (or follows a script), a
// key queue whose keys become pending at chosen retraces, and a console that
// collects what DOS function 40h writes.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/data_area.h"
#include "platform/machine.h"

namespace zv::testing {

struct FakeKey {
  int pendingFromRetrace = 0;  // pending once this many retraces have begun
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
};

class FakePc {
 public:
  static constexpr FarPtr kFont{0xC000, 0x0000};  // 256 glyphs of 8 bytes
  static constexpr std::uint16_t kKeyEnter = 0x1C0D;

  FakePc() {
    mapVga();
    m.setVector(0x10, m.registerNative([this](Regs& r) { video(r); }));
    m.setVector(0x11, m.registerNative([this](Regs& r) { r.ax = equipment; }));
    m.setVector(0x16, m.registerNative([this](Regs& r) { keyboard(r); }));
    m.setVector(0x21, m.registerNative([this](Regs& r) { dos(r); }));
  }

  // Every glyph row of code gets the given bytes, top row first.
  void setGlyph(std::uint8_t code, std::array<std::uint8_t, 8> rows) {
    m.memory().copyIn(kFont.linear() + 8u * code, rows.data(), 8);
  }
  void setAllGlyphs(std::uint8_t rowByte) {
    for (int c = 0; c < 256; ++c) setGlyph(static_cast<std::uint8_t>(c), {rowByte, rowByte, rowByte, rowByte, rowByte, rowByte, rowByte, rowByte});
  }

  Machine m;
  DataArea data;
  std::array<std::array<std::uint8_t, 3>, 256> dac{};
  std::array<std::uint8_t, 32> crtc{};
  std::vector<std::uint8_t> modeSets;
  std::uint16_t equipment = 0x0002;  // a coprocessor is fitted
  std::deque<FakeKey> keys;
  std::string console;

  // Input status reads: the script's values first, then retrace on every
  // second read.
  std::vector<std::uint8_t> statusScript;
  int statusReads = 0;
  int retraceStarts = 0;
  std::function<void(int retrace)> onRetraceStart;

 private:
  void mapVga() {
    m.portBus().map(0x3C8, 0x3C9, [](std::uint16_t) -> std::uint8_t { return 0xFF; },
                    [this](std::uint16_t port, std::uint8_t v) {
                      if (port == 0x3C8) {
                        dacIndex_ = v;
                        dacStep_ = 0;
                        return;
                      }
                      dac[dacIndex_][dacStep_] = v;
                      if (++dacStep_ == 3) {
                        dacStep_ = 0;
                        ++dacIndex_;
                      }
                    });
    m.portBus().map(0x3D4, 0x3D5, [](std::uint16_t) -> std::uint8_t { return 0xFF; },
                    [this](std::uint16_t port, std::uint8_t v) {
                      if (port == 0x3D4) crtcIndex_ = v & 31;
                      else crtc[crtcIndex_] = v;
                    });
    m.portBus().map(0x3DA, 0x3DA, [this](std::uint16_t) { return status(); }, [](std::uint16_t, std::uint8_t) {});
  }

  std::uint8_t status() {
    const auto n = static_cast<std::size_t>(statusReads++);
    const std::uint8_t v = n < statusScript.size() ? statusScript[n] : ((n - statusScript.size()) % 2 ? 0x08 : 0x00);
    const bool retrace = v & 0x08;
    if (retrace && !lastRetrace_) {
      ++retraceStarts;
      if (onRetraceStart) onRetraceStart(retraceStarts);
    }
    lastRetrace_ = retrace;
    return v;
  }

  void video(Regs& r) {
    if (r.ah() == 0x00) modeSets.push_back(r.al());
    if (r.ax == 0x1130 && r.bh() == 0x01) {
      r.es = kFont.segment;
      r.bp = kFont.offset;
      r.cx = 8;
    }
  }

  bool keyPending() const { return !keys.empty() && keys.front().pendingFromRetrace <= retraceStarts; }

  void keyboard(Regs& r) {
    if (r.ah() == 0x01) {
      r.zero = !keyPending();
      if (!r.zero) r.setAx(keys.front().scan, keys.front().ascii);
      return;
    }
    if (r.ah() != 0x00) return;
    if (keys.empty()) {
      r.ax = kKeyEnter;  // the reader waited for a key: Enter
      return;
    }
    r.setAx(keys.front().scan, keys.front().ascii);
    keys.pop_front();
  }

  void dos(Regs& r) {
    if (r.ah() == 0x40 && r.bx == 1) {
      const std::uint32_t at = FarPtr{r.ds, r.dx}.linear();
      for (std::uint16_t i = 0; i < r.cx; ++i) console.push_back(static_cast<char>(m.memory().read8(at + i)));
      r.ax = r.cx;
      r.carry = false;
      return;
    }
    r.ax = 0x0002;  // anything else: file not found
    r.carry = true;
  }

  std::uint8_t dacIndex_ = 0;
  int dacStep_ = 0;
  std::uint8_t crtcIndex_ = 0;
  bool lastRetrace_ = false;
};

}  // namespace zv::testing
