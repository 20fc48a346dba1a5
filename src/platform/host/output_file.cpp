#include "platform/host/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/host/file_identity.h"

namespace zv::host {
namespace {

namespace fs = std::filesystem;

// A file name is at most 255 bytes: the temporary name keeps this much of the
// target's and adds a dot, the unique part and the suffix.
constexpr std::size_t kNameKept = 200;

std::runtime_error cannotWrite(const std::string& target, int error) {
  return std::runtime_error("cannot write " + target + ": " + std::strerror(error));
}

// The mode a new file gets: rw for all, less the process's umask. The umask
// can only be read by setting it, so it is read once.
mode_t newFileMode() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

OutputFile::OutputFile(const std::string& target, std::string_view suffix)
    : target_(target), final_(followLinks(target)) {
  mode_t mode = newFileMode();
  struct stat st{};
  if (::stat(final_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw cannotWrite(target_, EISDIR);
    if (!S_ISREG(st.st_mode)) {
      path_ = final_;
      return;
    }
    // The file as it stands must be writable: a rename could replace a file
    // that its owner has made read-only.
    if (::access(final_.c_str(), W_OK) != 0) throw cannotWrite(target_, errno);
    mode = st.st_mode & 07777;
    replaces_ = true;
  }
  const fs::path file(final_);
  if (file.filename().empty()) throw cannotWrite(target_, EISDIR);  // "out/" names a directory
  std::string name = ".";
  name.append(file.filename().string(), 0, kNameKept);
  name += ".XXXXXX";
  name += suffix;
  std::string pattern = (file.parent_path() / name).string();
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) throw cannotWrite(target_, errno);
  const bool moded = ::fchmod(fd, mode) == 0;
  const int error = errno;
  ::close(fd);
  path_ = pattern;
  temporary_ = true;
  if (!moded) {
    discard();
    throw cannotWrite(target_, error);
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::commit() {
  if (!temporary_) return;
  if (std::rename(path_.c_str(), final_.c_str()) != 0) {
    const int error = errno;
    discard();
    throw cannotWrite(target_, error);
  }
  temporary_ = false;
}

void OutputFile::discard() {
  if (temporary_) ::unlink(path_.c_str());
  temporary_ = false;
}

}  // namespace zv::host
