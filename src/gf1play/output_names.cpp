/*
 * Turns a target and a module's path into output file names, working on the text alone apart from
 * one look at the disk to see whether the target is a directory.
 */
#include "gf1play/output_names.h"

#include <cstdio>
#include <filesystem>

namespace gf1play {
namespace {

namespace fs = std::filesystem;

std::string inDirectory(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::string moduleStem(const std::string& module) { return fs::path(module).stem().string(); }

bool namesDirectory(const std::string& target) {
  if (!target.empty() && target.back() == '/') return true;
  std::error_code ec;
  // "-" is never looked up on disk, and the error_code form gives false for a missing path instead
  // of throwing.
  return target != "-" && fs::is_directory(target, ec);
}

std::string renderPath(const std::string& target, const std::string& module, bool raw) {
  if (namesDirectory(target)) return inDirectory(target, moduleStem(module) + (raw ? ".raw" : ".wav"));
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    // Any other % stays as typed. Both characters of a pair are consumed, so "%%n" gives "%n".
    if (target[i] == '%' && i + 1 < target.size() && (target[i + 1] == 'n' || target[i + 1] == '%')) {
      path += target[i + 1] == 'n' ? moduleStem(module) : "%";
      ++i;
    } else {
      path.push_back(target[i]);
    }
  }
  return path;
}

std::string stemPath(const std::string& dir, const std::string& module, int channel) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", channel);
  return inDirectory(dir, moduleStem(module) + "-" + number + ".wav");
}

}  // namespace gf1play
