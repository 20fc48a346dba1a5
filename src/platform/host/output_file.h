#pragma once
// An output file written under a temporary name beside its target and
// renamed over it once complete: until then the target keeps its old bytes,
// or stays absent, and an output that fails or is abandoned leaves nothing
// behind. The temporary file sits in the target's own directory (so that
// the rename is atomic) and has a name of its own (mkstemp). A target
// reached through symbolic links is the file they lead to; a target that is
// no regular file (a device such as /dev/null, a pipe) is written in place.
#include <string>
#include <string_view>

namespace zv::host {

class OutputFile {
 public:
  // Makes the temporary file, empty, with the mode the target will have.
  // suffix ends its name (a program that picks a format by the extension
  // needs it). Throws std::runtime_error naming the target when the target
  // cannot be written.
  explicit OutputFile(const std::string& target, std::string_view suffix = {});
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The file to write now: the temporary one, or the target written in place.
  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  // path() is the temporary file (empty until written), not the target.
  bool temporary() const { return temporary_; }
  // The target stood as a regular file when this began: the commit
  // replaces it.
  bool replaces() const { return replaces_; }
  // Puts the written file in place of the target; throws std::runtime_error
  // naming the target when it cannot (the temporary file is removed then).
  void commit();
  // Removes the temporary file; the target stays as it was.
  void discard();

 private:
  std::string target_;
  std::string final_;  // the target with its links followed
  std::string path_;
  bool temporary_ = false;  // path_ is a temporary file still to be renamed or removed
  bool replaces_ = false;
};

}  // namespace zv::host
