#include "register_log.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace gf1play {
namespace {

// The card's ports, from its base: the mix control to the register control
// (000h..00Fh), then voice select to memory data (102h..107h).
constexpr std::uint16_t kLowPorts = 0x10;
constexpr std::uint16_t kVoiceSelect = 0x102;
constexpr std::uint16_t kRegisterSelect = 0x103;
constexpr std::uint16_t kDataLow = 0x104;
constexpr std::uint16_t kDataHigh = 0x105;
constexpr std::uint16_t kDram = 0x107;

bool isOut(zv::PortAccess::Kind kind) {
  return kind == zv::PortAccess::Kind::Out8 || kind == zv::PortAccess::Kind::Out16;
}

bool isWord(zv::PortAccess::Kind kind) {
  return kind == zv::PortAccess::Kind::In16 || kind == zv::PortAccess::Kind::Out16;
}

}  // namespace

RegisterLog::RegisterLog(zv::Machine& machine, const zv::player::ModulePlayer& player, const std::string& path)
    : machine_(machine), player_(player), path_(path) {
  try {
    output_.emplace(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gf1play: %s\n", e.what());
    return;
  }
  file_ = std::fopen(output_->path().c_str(), "w");
  if (file_ == nullptr) {
    std::fprintf(stderr, "gf1play: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    output_.reset();
    return;
  }
  std::fputs("time_s,port,register,value,direction\n", file_);
  machine_.portBus().setRecorder([this](const zv::PortAccess& a) { record(a); });
}

RegisterLog::~RegisterLog() { close(); }

bool RegisterLog::close() {
  if (file_ == nullptr) return true;
  machine_.portBus().setRecorder(nullptr);
  const bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
  if (!written && writeErrno_ == 0) writeErrno_ = errno;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && writeErrno_ == 0) writeErrno_ = errno;
  file_ = nullptr;
  return written && closed;
}

bool RegisterLog::finish() {
  if (file_ == nullptr) return true;
  if (close()) {
    try {
      output_->commit();
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "gf1play: %s\n", e.what());
      return false;
    }
  }
  output_->discard();
  std::fprintf(stderr, "gf1play: %s: the register log could not be written: %s\n", path_.c_str(),
               writeErrno_ != 0 ? std::strerror(writeErrno_) : "unknown error");
  return false;
}

void RegisterLog::record(const zv::PortAccess& a) {
  const std::uint16_t base = player_.card.cardPort;
  if (base == 0 || a.port < base) return;
  const auto offset = static_cast<std::uint16_t>(a.port - base);
  if (offset >= kLowPorts && (offset < kVoiceSelect || offset > kDram)) return;
  const bool out = isOut(a.kind);
  char reg[8] = "";
  if (offset == kDataLow || offset == kDataHigh) std::snprintf(reg, sizeof reg, "0x%02x", selectedRegister_);
  const double seconds = static_cast<double>(machine_.now()) / static_cast<double>(zv::kNanosPerSecond);
  if (std::fprintf(file_, isWord(a.kind) ? "%.6f,0x%03x,%s,0x%04x,%s\n" : "%.6f,0x%03x,%s,0x%02x,%s\n", seconds,
                   a.port, reg, a.value, out ? "out" : "in") < 0 &&
      writeErrno_ == 0)
    writeErrno_ = errno;
  // A word written at the voice select port sets the register select too.
  if (out && offset == kRegisterSelect) selectedRegister_ = static_cast<std::uint8_t>(a.value);
  if (out && offset == kVoiceSelect && isWord(a.kind)) selectedRegister_ = static_cast<std::uint8_t>(a.value >> 8);
}

}  // namespace gf1play
