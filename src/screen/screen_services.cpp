#include "screen/screen_services.h"

#include <cstring>
#include <mutex>

namespace zv::screen {

namespace {

constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint16_t kCrtcIndex = 0x3D4;
constexpr std::uint16_t kCrtcData = 0x3D5;
constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr std::uint8_t kCrtcMaxScanLine = 9;

// A block of n bytes at p that neither wraps its segment's 64 KB offset nor
// the first megabyte can be moved in one piece; any other is moved unit by
// unit with the offset wrapping as the processor's 16-bit addressing does.
bool isFlat(FarPtr p, std::uint32_t n) {
  return p.offset + n <= 0x10000u && p.linear() + n <= Memory::kSize;
}

std::uint32_t unitAddress(FarPtr p, std::uint32_t byteOffset) {
  return FarPtr{p.segment, static_cast<std::uint16_t>(p.offset + byteOffset)}.linear();
}

}  // namespace

void ScreenServices::SetVideoMode(std::uint8_t mode) {
  Regs r;
  r.setAx(0x00, mode);
  m_.intr(0x10, r);
}

FarPtr ScreenServices::GetFontTable() {
  Regs r;
  r.ax = 0x1130;
  r.bx = 0x0100;  // BH=01h: the set that interrupt vector 43h points at
  m_.intr(0x10, r);
  return FarPtr{r.es, r.bp};
}

void ScreenServices::WaitRetrace() {
  // A retrace already under way is let pass, so every frame gets the whole
  // of the next one.
  while (m_.in8(kInputStatus) & kVerticalRetrace) {
  }
  while (!(m_.in8(kInputStatus) & kVerticalRetrace)) {
  }
}

void ScreenServices::SetColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  m_.out8(kDacWriteIndex, index);
  m_.out8(kDacData, red);
  m_.out8(kDacData, green);
  m_.out8(kDacData, blue);
}

void ScreenServices::CopyBuffer(FarPtr source, FarPtr destination, std::uint16_t count) {
  const std::uint32_t bytes = count & ~3u;
  if (bytes == 0) return;
  // The display side reads the frame on another thread in real time.
  std::lock_guard lock(m_.deviceLock());
  Memory& mem = m_.memory();
  const std::uint32_t from = source.linear();
  const std::uint32_t to = destination.linear();
  // Ascending 4-byte units give memmove's result unless the destination
  // starts inside the source above it.
  const bool forwardSafe = to <= from || to >= from + bytes;
  if (isFlat(source, bytes) && isFlat(destination, bytes) && forwardSafe) {
    std::memmove(mem.span(to, bytes).data(), mem.span(from, bytes).data(), bytes);
    return;
  }
  for (std::uint32_t i = 0; i < bytes; i += 4) {
    mem.write32(unitAddress(destination, i), mem.read32(unitAddress(source, i)));
  }
}

void ScreenServices::FillBuffer(FarPtr destination, std::uint16_t count, std::uint8_t value) {
  const std::uint32_t bytes = count & ~3u;
  if (bytes == 0) return;
  std::lock_guard lock(m_.deviceLock());
  Memory& mem = m_.memory();
  if (isFlat(destination, bytes)) {
    std::memset(mem.span(destination.linear(), bytes).data(), value, bytes);
    return;
  }
  const std::uint32_t unit = value * 0x01010101u;
  for (std::uint32_t i = 0; i < bytes; i += 4) mem.write32(unitAddress(destination, i), unit);
}

void ScreenServices::SetMaxScanLine(std::uint8_t value) {
  m_.out8(kCrtcIndex, kCrtcMaxScanLine);
  m_.out8(kCrtcData, value);
}

}  // namespace zv::screen
