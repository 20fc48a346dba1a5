/*
 * Fills the recorder's file spec: --raw wins over the path's extension, and standard output
 * without --raw keeps the spec's default format.
 */
#include "sound_output.h"

namespace gf1play {

zv::host::SoundFileSpec soundOutput(const Options& o, const std::string& path, const std::string& title) {
  zv::host::SoundFileSpec spec;
  spec.path = path;
  spec.title = title;
  if (o.raw) {
    spec.format = zv::host::SoundFormat::Raw;
  } else if (!zv::host::isStandardOutput(path)) {
    spec.format = zv::host::soundFormatFor(path);
  }
  return spec;
}

}  // namespace gf1play
