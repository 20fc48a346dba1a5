/*
 * Compares paths by what stat reports, not by spelling. Links of the last component are resolved
 * first, so a dangling link leads to its target's name; if stat then fails, the parent directory's
 * identity plus that name stands in.
 */
#include "platform/host/file_identity.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace zv::host {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

}  // namespace

std::string followLinks(const std::string& path) {
  fs::path at(path);
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) break;
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) break;
    // A relative target counts from the link's own directory: /a/l pointing to b gives /a/b.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at.string();
}

std::optional<FileIdentity> identifyFile(const std::string& path) {
  const fs::path file(followLinks(path));
  FileIdentity id;
  struct stat st{};
  if (::stat(file.c_str(), &st) == 0) {
    id.kind = S_ISREG(st.st_mode)   ? FileIdentity::Kind::Regular
              : S_ISDIR(st.st_mode) ? FileIdentity::Kind::Directory
                                    : FileIdentity::Kind::Other;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  // Not there yet: the directory it would be made in, and its name there.
  const fs::path name = file.filename();
  // "out/" has an empty filename, so it names no file to create.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  // Equality ignores kind, so only this name tells an absent file from its directory.
  id.name = name.string();
  return id;
}

bool sameFile(const std::string& a, const std::string& b) {
  const auto idA = identifyFile(a);
  const auto idB = identifyFile(b);
  // Two empty optionals would compare equal, so both must hold a value first.
  return idA && idB && *idA == *idB;
}

}  // namespace zv::host
