#pragma once
// Which file a path names, by device and inode, so that two paths compare
// equal however they reach one file: through symbolic links, hard links,
// "." and "..", or two spellings of a directory. A file that does not exist
// yet is known by its directory and its name, so that two outputs still to
// be made compare equal too.
#include <sys/types.h>

#include <optional>
#include <string>

namespace zv::host {

// The path with the symbolic links of its last component followed: the file
// that an open for writing creates or replaces. A link to nowhere gives the
// path of the file it would create.
std::string followLinks(const std::string& path);

struct FileIdentity {
  enum class Kind { Regular, Directory, Other, Absent };
  Kind kind = Kind::Absent;
  dev_t device = 0;
  ino_t inode = 0;   // of the file; of its directory when it is absent
  std::string name;  // empty, or the absent file's name in that directory

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && name == other.name;
  }
};

// The file path names, links followed; nullopt when it can be no file at all
// (its directory does not exist).
std::optional<FileIdentity> identifyFile(const std::string& path);

// Whether a and b name the same file, existing or still to be made.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace zv::host
