/*
 * Writes the port accesses that watch_ picks out as the card's to a CSV file, one row each,
 * stamped with the machine's clock. The constructor opens the file and hooks the port bus, and the
 * hook feeds record until close takes it off. Only finish commits the output; destruction alone
 * just closes the file.
 */
#include "register_log.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace gf1play {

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
  // The callback holds this object's address, so close must remove it before the object goes and
  // before file_ is closed.
  machine_.portBus().setRecorder([this](const zv::PortAccess& a) { record(a); });
}

RegisterLog::~RegisterLog() { close(); }

bool RegisterLog::close() {
  if (file_ == nullptr) return true;
  machine_.portBus().setRecorder(nullptr);
  // ferror catches a row that failed earlier, fflush one still buffered; fclose runs in either
  // case.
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
  const std::optional<CardAccess> c = watch_.take(player_.card.cardPort, a);
  if (!c) return;
  // Stays empty when reg is negative, which leaves that column blank.
  char reg[8] = "";
  if (c->reg >= 0) std::snprintf(reg, sizeof reg, "0x%02x", static_cast<unsigned>(c->reg) & 0xFFu);
  const double seconds = static_cast<double>(machine_.now()) / static_cast<double>(zv::kNanosPerSecond);
  // A value of 5 is written as 0x0005 for a 16-bit access, otherwise as 0x05. The first errno is
  // kept for finish to report.
  if (std::fprintf(file_, c->bits == 16 ? "%.6f,0x%03x,%s,0x%04x,%s\n" : "%.6f,0x%03x,%s,0x%02x,%s\n", seconds,
                   c->port, reg, c->value, c->write ? "out" : "in") < 0 &&
      writeErrno_ == 0)
    writeErrno_ = errno;
}

}  // namespace gf1play
