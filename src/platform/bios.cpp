#include "platform/bios.h"

#include <fstream>
#include <sstream>
#include <string>

#include "assets/font8x8.h"
#include "platform/memory_map.h"

namespace zv {

namespace {

// BIOS data area fields the video service keeps up to date.
constexpr std::uint32_t kEquipment = 0x410;
constexpr std::uint32_t kVideoMode = 0x449;
constexpr std::uint32_t kVideoColumns = 0x44A;
constexpr std::uint32_t kVideoRowsMinusOne = 0x484;
constexpr std::uint32_t kCharacterHeight = 0x485;

constexpr FarPtr kSystemFont8x8 = {0xF000, 0xFA6E};  // codes 0-127
constexpr FarPtr kVgaFont8x8 = {0xC000, memory_map::kVgaFont8x8 - memory_map::kVgaRom};
constexpr FarPtr kVgaFont8x8Upper = {0xC000, kVgaFont8x8.offset + 1024};  // codes 128-255

// Enter, for a read that can never be answered: it is neither yes nor a key
// that ends anything.
constexpr Key kEnter = {0x0D, 0x1C};

}  // namespace

Bios::Bios(Machine& machine, Vga& vga, Keyboard& keyboard, bool coprocessor)
    : m_(machine), vga_(vga), keyboard_(keyboard), coprocessor_(coprocessor) {
  Memory& mem = m_.memory();
  mem.copyIn(memory_map::kBiosFont8x8, assets::kFont8x8, 1024);
  mem.copyIn(memory_map::kVgaFont8x8, assets::kFont8x8, sizeof assets::kFont8x8);
  m_.setVector(0x43, kVgaFont8x8);
  m_.setVector(0x1F, kVgaFont8x8Upper);
  mem.write16(kEquipment, equipmentWord());
  mem.write8(kVideoMode, vga_.mode());
  mem.write16(kVideoColumns, 80);
  mem.write8(kVideoRowsMinusOne, 24);
  mem.write8(kCharacterHeight, 16);
  m_.setVector(0x10, m_.registerNative([this](Regs& r) { video(r); }));
  m_.setVector(0x11, m_.registerNative([this](Regs& r) { r.ax = equipmentWord(); }));
  m_.setVector(0x16, m_.registerNative([this](Regs& r) { keyboardService(r); }));
}

// Bit 0: a floppy drive; bit 1: the maths coprocessor; bits 4-5 = 10b: an
// 80x25 colour display at start.
std::uint16_t Bios::equipmentWord() const { return static_cast<std::uint16_t>(0x0021 | (coprocessor_ ? 0x0002 : 0)); }

void Bios::video(Regs& r) {
  switch (r.ah()) {
    case 0x00: {  // set mode: AL = mode, bit 7 keeps the screen memory
      std::uint8_t mode = r.al() & 0x7F;
      if (mode != Vga::kModeGraphics && mode != Vga::kModeText) return;
      vga_.setMode(mode, (r.al() & 0x80) != 0);
      Memory& mem = m_.memory();
      bool graphics = mode == Vga::kModeGraphics;
      mem.write8(kVideoMode, mode);
      mem.write16(kVideoColumns, graphics ? 40 : 80);
      mem.write8(kVideoRowsMinusOne, 24);
      mem.write8(kCharacterHeight, graphics ? 8 : 16);
      return;
    }
    case 0x0F:  // get mode: AL = mode, AH = columns, BH = page
      r.setAx(m_.memory().read8(kVideoColumns), m_.memory().read8(kVideoMode));
      r.bx = static_cast<std::uint16_t>(r.bx & 0x00FF);
      return;
    case 0x11:
      if (r.al() == 0x30) fontPointer(r);
      return;
    default:
      return;
  }
}

// AX=1130h: ES:BP = the set BH selects (00h vector 1Fh, 01h vector 43h,
// 03h the system BIOS's codes 0-127, 04h the upper half), CX = character
// height of the current mode, DL = character rows on screen - 1. These ROMs
// hold only the 8x8 set; the selectors of the taller sets get a null pointer.
void Bios::fontPointer(Regs& r) {
  FarPtr p{};
  switch (r.bh()) {
    case 0x00: p = m_.vector(0x1F); break;
    case 0x01: p = m_.vector(0x43); break;
    case 0x03: p = kSystemFont8x8; break;
    case 0x04: p = kVgaFont8x8Upper; break;
    default: break;
  }
  r.es = p.segment;
  r.bp = p.offset;
  r.cx = m_.memory().read8(kCharacterHeight);
  r.dx = static_cast<std::uint16_t>((r.dx & 0xFF00) | m_.memory().read8(kVideoRowsMinusOne));
}

void Bios::keyboardService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: {  // read a key: AL = ASCII (0 for an extended key), AH = scan code
      if (!keyboard_.peek() && keyHooks_.poll) keyHooks_.poll();
      auto k = keyboard_.pop();
      r.ax = (k ? *k : waitForKey()).word();
      return;
    }
    case 0x01:
    case 0x11: {  // is a key pending: ZF clear and AX = the key, which stays pending
      if (!keyboard_.peek() && keyHooks_.poll) keyHooks_.poll();
      auto k = keyboard_.peek();
      r.zero = !k;
      if (k) r.ax = k->word();
      return;
    }
    case 0x02:
    case 0x12:  // shift flags: none held
      r.ax = static_cast<std::uint16_t>(r.ax & 0xFF00);
      return;
    default:
      return;
  }
}

Key Bios::waitForKey() {
  if (keyHooks_.wait) return keyHooks_.wait();
  // In real time a key may yet come from the host; waiting in steps lets a
  // stop request end the run. In virtual time nobody else can type.
  if (m_.timeMode() == TimeMode::Virtual) return kEnter;
  for (;;) {
    m_.waitUntil(m_.now() + kNanosPerSecond / 1000);
    if (auto k = keyboard_.pop()) return *k;
  }
}

bool hostHasCoprocessor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (!cpuinfo) return true;
  std::string line;
  bool described = false;
  while (std::getline(cpuinfo, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    // x86 lists "fpu" among its "flags"; ARM lists "fp" or "vfp" among "Features".
    if (key.rfind("flags", 0) != 0 && key.rfind("Features", 0) != 0) continue;
    described = true;
    std::istringstream words(line.substr(colon + 1));
    std::string w;
    while (words >> w)
      if (w == "fpu" || w == "fp" || w == "vfp") return true;
  }
  return !described;
}

}  // namespace zv
