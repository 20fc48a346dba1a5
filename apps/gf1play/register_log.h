#pragma once
// --register-log: every port access to the card as one CSV line, with the
// machine time, the port, the GF1 register selected at the time for the data
// ports, the value and the direction. The log is written beside its file
// and comes into place only when finish() completes it: a run that fails,
// a load that fails included, leaves the file as it was.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "gf1play/port_watch.h"
#include "platform/host/output_file.h"
#include "platform/machine.h"
#include "platform/port_bus.h"
#include "player/module_player.h"

namespace gf1play {

class RegisterLog {
 public:
  // Opens the file and starts recording; on a failure it says why on stderr
  // and ok() is false.
  RegisterLog(zv::Machine& machine, const zv::player::ModulePlayer& player, const std::string& path);
  ~RegisterLog();  // stops recording; without finish(), the file stays as it was
  RegisterLog(const RegisterLog&) = delete;
  RegisterLog& operator=(const RegisterLog&) = delete;

  bool ok() const { return file_ != nullptr; }
  // Stops recording and puts the log in place; false (with the reason on
  // stderr) when it could not be written whole.
  bool finish();

 private:
  void record(const zv::PortAccess& access);
  // Stops recording and closes the file; false when it was not written whole.
  bool close();

  zv::Machine& machine_;
  const zv::player::ModulePlayer& player_;
  std::string path_;
  std::optional<zv::host::OutputFile> output_;
  std::FILE* file_ = nullptr;
  PortWatch watch_;
  int writeErrno_ = 0;  // the system's reason for the first failed write
};

}  // namespace gf1play
