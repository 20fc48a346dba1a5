#include "platform/dos/dos.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace zv {

namespace {

// Writes all of text to a host descriptor, unbuffered: what the program
// prints is out before it waits for a key.
void writeHost(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the host's output is gone: DOS does not care
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Dos::Dos(Machine& machine, DosConfig config) : m_(machine), config_(std::move(config)) {
  if (!config_.standardOutput) config_.standardOutput = [](std::string_view s) { writeHost(1, s); };
  if (!config_.standardError) config_.standardError = [](std::string_view s) { writeHost(2, s); };
  handles_[0].kind = Kind::Input;
  handles_[1].kind = Kind::Output;
  handles_[2].kind = Kind::Error;
  handles_[3].kind = Kind::Null;  // AUX
  handles_[4].kind = Kind::Null;  // PRN
  environment_ = writeEnvironmentBlock(m_.memory(), memory_map::kEnvironment, memory_map::kEnvironmentSize,
                                       dosEnvironment(config_.environment), config_.programName);
  setupPsp();
  initChain();
  previousVector_ = m_.vector(0x21);
  m_.setVector(0x21, m_.registerNative([this](Regs& r) { call(r); }));
}

Dos::~Dos() {
  m_.setVector(0x21, previousVector_);
  closeAll();
}

void Dos::fail(Regs& r, std::uint16_t code) {
  r.carry = true;
  r.ax = code;
}

void Dos::call(Regs& r) {
  switch (r.ah()) {
    case 0x02:  // character out: DL
      writeConsole(Kind::Output, std::string(1, static_cast<char>(r.dl())));
      r.setAl(r.dl());
      return;
    case 0x09:
      return outputString(r);
    case 0x25:  // set vector AL := DS:DX
      m_.setVector(r.al(), FarPtr{r.ds, r.dx});
      return;
    case 0x30:  // version: 5.0
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x35: {  // get vector AL -> ES:BX
      FarPtr p = m_.vector(r.al());
      r.es = p.segment;
      r.bx = p.offset;
      return;
    }
    case 0x3D:
      return open(r);
    case 0x3E:
      return close(r);
    case 0x3F:
      return read(r);
    case 0x40:
      return write(r);
    case 0x42:
      return seek(r);
    case 0x48:
      return allocate(r);
    case 0x49:
      return free(r);
    case 0x4A:
      return resize(r);
    case 0x4C:  // exit with code AL
      closeAll();
      m_.exitProgram(r.al());
    case 0x62:  // the program segment prefix
      r.bx = pspSegment();
      return;
    default:
      fail(r, dos_error::kInvalidFunction);
  }
}

void Dos::writeConsole(Kind kind, std::string_view text) {
  if (kind == Kind::Error) {
    config_.standardError(text);
  } else if (kind == Kind::Output || kind == Kind::Input) {
    config_.standardOutput(text);  // all three standard handles are the console
  }
}

// 09h: the string at DS:DX up to a '$'. The scan stays inside the segment;
// a segment without a '$' is written whole.
void Dos::outputString(Regs& r) {
  std::string text;
  const Memory& mem = m_.memory();
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    char c = static_cast<char>(mem.read8(FarPtr{r.ds, static_cast<std::uint16_t>(r.dx + i)}.linear()));
    if (c == '$') break;
    text.push_back(c);
  }
  writeConsole(Kind::Output, text);
  r.setAl('$');
}

void Dos::setupPsp() {
  Memory& mem = m_.memory();
  auto psp = mem.span(memory_map::kPsp, 256);
  std::fill(psp.begin(), psp.end(), std::uint8_t{0});
  mem.write8(memory_map::kPsp + 0x00, 0xCD);  // INT 20h: the old way out
  mem.write8(memory_map::kPsp + 0x01, 0x20);
  // The segment after the program's memory: where the free memory begins.
  mem.write16(memory_map::kPsp + 0x02, static_cast<std::uint16_t>((config_.firstFree + 15) >> 4));
  mem.write16(memory_map::kPsp + memory_map::kPspEnvSegmentOffset,
              static_cast<std::uint16_t>(memory_map::kEnvironment >> 4));
  mem.write8(memory_map::kPsp + 0x80, 0);     // no command-line arguments
  mem.write8(memory_map::kPsp + 0x81, 0x0D);
}

}  // namespace zv
