#include "sound_pump.h"

#include "page_bridge.h"

namespace zv::web {

void SoundPump::pump() {
  stream_.take(cardFrames_, runs_);
  out_.clear();
  resampler_.processRuns(cardFrames_, runs_, out_);
  if (!out_.empty()) pageSound(out_.data(), static_cast<int>(out_.size() / 2));
}

}  // namespace zv::web
