/*
 * Each operation fills a fresh register block and raises INT 21h, with the handle from the
 * constructor as the only state kept between calls. Successive reads continue where the last one
 * ended, so the film scene gets palette and pixels in turn until it rewinds.
 */
#include "demo/film_file.h"

#include <algorithm>

namespace zv::demo {

namespace {
constexpr std::uint8_t kDos = 0x21;
constexpr std::uint8_t kOpen = 0x3D, kClose = 0x3E, kRead = 0x3F, kSeek = 0x42;
constexpr std::uint8_t kReadOnly = 0x00, kFromStart = 0x00;

void pointAt(Regs& r, std::uint32_t linear) {
  FarPtr p = FarPtr::fromLinear(linear);
  r.ds = p.segment;
  r.dx = p.offset;
}
}  // namespace

FilmFile::FilmFile(Machine& machine, std::uint32_t asciizName) : m_(machine) {
  Regs r;
  r.setAx(kOpen, kReadOnly);
  pointAt(r, asciizName);
  m_.intr(kDos, r);
  // With carry set, AX holds a DOS error code, which must not be kept as a handle.
  if (!r.carry) handle_ = r.ax;
}

std::uint16_t FilmFile::read(std::uint32_t buffer, std::uint16_t count) {
  if (!handle_) return 0;
  Regs r;
  r.setAh(kRead);
  r.bx = *handle_;
  r.cx = count;
  pointAt(r, buffer);
  m_.intr(kDos, r);
  // DOS never reports more than was asked for; a failed read delivered nothing.
  return r.carry ? 0 : std::min(r.ax, count);
}

void FilmFile::rewind() {
  if (!handle_) return;
  Regs r;
  r.setAx(kSeek, kFromStart);
  r.bx = *handle_;
  r.cx = 0;
  r.dx = 0;
  m_.intr(kDos, r);
}

void FilmFile::close() {
  if (!handle_) return;
  Regs r;
  r.setAh(kClose);
  r.bx = *handle_;
  m_.intr(kDos, r);
  // Forgetting the handle turns a second close or a later read into a no-op.
  handle_.reset();
}

}  // namespace zv::demo
