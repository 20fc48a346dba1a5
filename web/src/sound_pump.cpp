/*
 * Resamples the card's new frames and sends the page those from sendFrom_ on.
 */
#include "sound_pump.h"

#include <algorithm>

#include "page_bridge.h"

namespace zv::web {

// With sendFrom_ 1000, made_ 900 and 300 new frames, 100 are skipped and 200 sent.
void SoundPump::pump() {
  stream_.take(cardFrames_, runs_);
  out_.clear();
  resampler_.processRuns(cardFrames_, runs_, out_);
  const auto frames = static_cast<std::int64_t>(out_.size() / 2);
  const std::int64_t skipped = std::clamp<std::int64_t>(sendFrom_ - made_, 0, frames);
  made_ += frames;
  if (frames > skipped) pageSound(out_.data() + 2 * skipped, static_cast<int>(frames - skipped));
}

}  // namespace zv::web
