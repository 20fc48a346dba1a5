#include "platform/vga.h"

#include "platform/memory_map.h"

namespace zv {

namespace vga_timing {

namespace {
constexpr std::int64_t kPicoPerSecond = 1'000'000'000'000;  // line rate is in milli-Hz
}

std::int64_t lineAt(Nanos t) { return mulDiv(t, kLineRateMilliHz, kPicoPerSecond); }

Nanos lineStart(std::int64_t n) {
  __extension__ using Wide = __int128;
  Wide scaled = static_cast<Wide>(n) * kPicoPerSecond;
  return static_cast<Nanos>((scaled + kLineRateMilliHz - 1) / kLineRateMilliHz);
}

bool inRetrace(Nanos t) {
  std::int64_t line = lineAt(t) % kLinesPerFrame;
  return line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines;
}

bool displayBlank(Nanos t) {
  if (lineAt(t) % kLinesPerFrame >= kDisplayedLines) return true;
  // 640 of the 800 dot clocks of a line are displayed.
  __extension__ using Wide = __int128;
  Wide position = static_cast<Wide>(t) * kLineRateMilliHz % kPicoPerSecond;
  return position * 5 >= static_cast<Wide>(kPicoPerSecond) * 4;
}

Nanos nextRetraceStart(Nanos t) {
  std::int64_t frame = lineAt(t) / kLinesPerFrame;
  std::int64_t line = frame * kLinesPerFrame + kRetraceFirstLine;
  if (lineStart(line) <= t) line += kLinesPerFrame;
  return lineStart(line);
}

Nanos nextRetraceChange(Nanos t) {
  if (!inRetrace(t)) return nextRetraceStart(t);
  std::int64_t frame = lineAt(t) / kLinesPerFrame;
  return lineStart(frame * kLinesPerFrame + kRetraceFirstLine + kRetraceLines);
}

}  // namespace vga_timing

namespace {

// CRTC registers 00h-18h as the BIOS programs them. Both modes scan 449 lines
// with the retrace at line 412 (10h/11h with the overflow in 07h); mode 13h
// shows each of its 200 rows twice (09h = 41h), mode 3 has 16-line character
// rows (09h = 4Fh). Bit 7 of 11h write-protects 00h-07h.
constexpr std::array<std::uint8_t, Vga::kCrtcRegisters> kCrtcMode13 = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, Vga::kCrtcRegisters> kCrtcMode3 = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};

constexpr std::uint32_t kTextMemory = 0xB8000;
constexpr std::uint32_t kTextMemorySize = 0x8000;  // eight pages of 80x25
constexpr std::uint32_t kGraphicsMemorySize = 0x10000;

void setEntry(std::array<std::uint8_t, 768>& dac, int i, int r, int g, int b) {
  dac[3 * i] = static_cast<std::uint8_t>(r);
  dac[3 * i + 1] = static_cast<std::uint8_t>(g);
  dac[3 * i + 2] = static_cast<std::uint8_t>(b);
}

// The text modes' 64 colours: bits 0-2 add 42 to blue, green, red; bits 3-5 add 21.
std::array<std::uint8_t, 768> defaultTextPalette() {
  std::array<std::uint8_t, 768> dac{};
  for (int i = 0; i < 64; ++i) {
    auto level = [&](int bit) { return ((i >> bit) & 1) * 42 + ((i >> (bit + 3)) & 1) * 21; };
    setEntry(dac, i, level(2), level(1), level(0));
  }
  return dac;
}

}  // namespace

std::array<std::uint8_t, 768> defaultGraphicsPalette() {
  std::array<std::uint8_t, 768> dac{};
  // 0-15: the sixteen text colours (colour 6 is brown: its green is halved).
  static constexpr std::uint8_t kText[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) setEntry(dac, i, kText[i][0], kText[i][1], kText[i][2]);
  // 16-31: a grey ramp from black to white.
  static constexpr std::uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) setEntry(dac, 16 + i, kGrey[i], kGrey[i], kGrey[i]);
  // 32-247: nine circles of 24 hues (blue, magenta, red, yellow, green, cyan and
  // back), at three intensities, each at three saturations. A circle is given
  // by its five component levels, from the floor to the full component.
  static constexpr std::uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int c = 0; c < 9; ++c) {
    const std::uint8_t* a = kLevels[c];
    for (int h = 0; h < 24; ++h) {
      // Each sixth of the circle moves one component between floor and full.
      int step = h % 4;
      int up = a[step], down = a[4 - step];
      int r, g, b;
      switch (h / 4) {
        case 0: r = up, g = a[0], b = a[4]; break;    // blue to magenta
        case 1: r = a[4], g = a[0], b = down; break;  // magenta to red
        case 2: r = a[4], g = up, b = a[0]; break;    // red to yellow
        case 3: r = down, g = a[4], b = a[0]; break;  // yellow to green
        case 4: r = a[0], g = a[4], b = up; break;    // green to cyan
        default: r = a[0], g = down, b = a[4]; break; // cyan to blue
      }
      setEntry(dac, 32 + 24 * c + h, r, g, b);
    }
  }
  // 248-255 stay black.
  return dac;
}

Vga::Vga(Machine& machine) : m_(machine) {
  auto in = [this](std::uint16_t p) { return read(p); };
  auto out = [this](std::uint16_t p, std::uint8_t v) { write(p, v); };
  m_.portBus().map(0x3C6, 0x3C9, in, out);
  m_.portBus().map(0x3D4, 0x3D5, in, out);
  m_.portBus().map(0x3DA, 0x3DA, in, out);
  crtc_ = kCrtcMode3;
  dac_ = defaultTextPalette();
}

Vga::~Vga() {
  if (retraceEvent_) m_.cancel(retraceEvent_);
}

void Vga::setMode(std::uint8_t mode, bool keepMemory) {
  if (mode != kModeGraphics && mode != kModeText) return;
  {
    std::lock_guard lock(m_.deviceLock());
    mode_ = mode;
    bool graphics = mode == kModeGraphics;
    crtc_ = graphics ? kCrtcMode13 : kCrtcMode3;
    crtcIndex_ = 0;
    dac_ = graphics ? defaultGraphicsPalette() : defaultTextPalette();
    dacWriteIndex_ = dacReadIndex_ = 0;
    dacWriteStep_ = dacReadStep_ = 0;
    dacReading_ = false;
    if (!keepMemory) {
      Memory& mem = m_.memory();
      if (graphics) {
        auto frame = mem.span(memory_map::kVgaFrame, kGraphicsMemorySize);
        std::fill(frame.begin(), frame.end(), std::uint8_t{0});
      } else {
        // Spaces in light grey on black.
        for (std::uint32_t a = 0; a < kTextMemorySize; a += 2) mem.write16(kTextMemory + a, 0x0720);
      }
    }
    if (onMode_) onMode_(mode);
  }
}

std::array<std::uint8_t, 3> Vga::dacEntry(std::uint8_t index) const {
  return {dac_[3 * index], dac_[3 * index + 1], dac_[3 * index + 2]};
}

VgaPicture Vga::picture() {
  VgaPicture p;
  std::lock_guard lock(m_.deviceLock());
  m_.memory().copyOut(memory_map::kVgaFrame, p.frame.data(), VgaPicture::kFrameBytes);
  p.dac = dac_;
  p.maxScanLine = crtc_[9];
  return p;
}

std::uint8_t Vga::read(std::uint16_t port) {
  switch (port) {
    case 0x3C6:  // pixel mask: every bit passes
      return 0xFF;
    case 0x3C7:  // DAC state: 3 after a read index was set, 0 after a write index
      return dacReading_ ? 3 : 0;
    case 0x3C8:
      return dacWriteIndex_;
    case 0x3C9: {
      // The addressed entry is latched at its first component; the index
      // moves on after the third.
      if (dacReadStep_ == 0) dacLatch_ = dacEntry(dacReadIndex_);
      std::uint8_t v = dacLatch_[dacReadStep_];
      if (++dacReadStep_ == 3) {
        dacReadStep_ = 0;
        ++dacReadIndex_;
      }
      return v;
    }
    case 0x3D4:
      return crtcIndex_;
    case 0x3D5:
      return crtcIndex_ < kCrtcRegisters ? crtc_[crtcIndex_] : 0xFF;
    case 0x3DA:
      return readStatus();
    default:
      return 0xFF;
  }
}

void Vga::write(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C7:  // DAC read index
      dacReadIndex_ = value;
      dacReadStep_ = 0;
      dacReading_ = true;
      break;
    case 0x3C8:  // DAC write index
      dacWriteIndex_ = value;
      dacWriteStep_ = 0;
      dacReading_ = false;
      break;
    case 0x3C9:
      // Components are 6 bits wide; the entry changes once all three are in.
      dacLatch_[dacWriteStep_] = value & 0x3F;
      if (++dacWriteStep_ == 3) {
        dacWriteStep_ = 0;
        for (int c = 0; c < 3; ++c) dac_[3 * dacWriteIndex_ + c] = dacLatch_[c];
        ++dacWriteIndex_;
      }
      break;
    case 0x3D4:
      crtcIndex_ = value;
      break;
    case 0x3D5:
      if (crtcIndex_ >= kCrtcRegisters) break;
      if (crtcIndex_ <= 7 && (crtc_[0x11] & 0x80)) {
        // Protected; only the line-compare bit 8 in the overflow register stays writable.
        if (crtcIndex_ == 7) crtc_[7] = static_cast<std::uint8_t>((crtc_[7] & ~0x10) | (value & 0x10));
        break;
      }
      crtc_[crtcIndex_] = value;
      break;
    default:  // pixel mask and feature control: nothing here depends on them
      break;
  }
}

std::uint8_t Vga::readStatus() {
  // Programs poll this port for the retrace bit. A read that comes before
  // the bit last read has changed would see the same value again, so it
  // takes until that change instead: the clock moves there (a real-time wait,
  // or virtual time run on) and the read shows the new value. A retrace wait
  // thus costs two or three reads and ends exactly at the retrace's start.
  Nanos t = m_.now();
  if (t < statusValidUntil_) {
    t = statusValidUntil_;
    m_.waitAfterAccess(t);
  }
  statusValidUntil_ = vga_timing::nextRetraceChange(t);
  std::uint8_t v = 0;
  if (vga_timing::displayBlank(t)) v |= 0x01;
  if (vga_timing::inRetrace(t)) v |= 0x08;
  return v;
}

void Vga::setRetraceHandler(std::function<void()> handler) {
  std::lock_guard lock(m_.deviceLock());
  onRetrace_ = std::move(handler);
  if (!onRetrace_ && retraceEvent_) {
    m_.cancel(retraceEvent_);
    retraceEvent_ = 0;
  } else if (onRetrace_ && !retraceEvent_) {
    scheduleRetrace();
  }
}

void Vga::scheduleRetrace() {
  retraceEvent_ = m_.schedule(vga_timing::nextRetraceStart(m_.now()), [this] {
    retraceEvent_ = 0;
    if (!onRetrace_) return;
    onRetrace_();
    if (onRetrace_ && !retraceEvent_) scheduleRetrace();
  });
}

}  // namespace zv
