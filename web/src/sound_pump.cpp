#include "sound_pump.h"

#include <span>

#include "page_bridge.h"

namespace zv::web {

void SoundPump::pump() {
  stream_.take(cardFrames_, runs_);
  out_.clear();
  std::size_t at = 0;
  for (const host::CardRun& run : runs_) {
    resampler_.process(run.rateMilliHz, std::span<const std::int16_t>(cardFrames_).subspan(at, run.frames * 2), out_);
    at += run.frames * 2;
  }
  if (!out_.empty()) pageSound(out_.data(), static_cast<int>(out_.size() / 2));
}

}  // namespace zv::web
