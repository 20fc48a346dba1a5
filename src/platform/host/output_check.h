#pragma once
// The check a run makes before it opens anything for writing: no output may
// be one of the run's inputs or another of its outputs, however the paths
// reach the file (see file_identity.h).
#include <string>
#include <vector>

namespace zv::host {

struct NamedPath {
  std::string what;  // how a message names it: "--render", "the module"
  std::string path;
};

// The first output that is an input or an earlier output, as a message that
// names both; empty when there is none. Outputs that are no regular file
// (a device such as /dev/null, a pipe) replace nothing and are let through.
std::string outputClash(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs);

}  // namespace zv::host
