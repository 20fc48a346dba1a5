#pragma once
// The card's sound to the page: what the voice engine has made up to the
// machine's clock, resampled to the page's audio rate, the frames counted
// from the pump's start (which a seek's target names).
#include <cstdint>
#include <vector>

#include "platform/host/resampler.h"

namespace zv::web {

// The sample rates an AudioContext can have; the resampler takes any card
// rate to any of them.
constexpr int kMinAudioRate = 3000;
constexpr int kMaxAudioRate = 768000;

class SoundPump {
 public:
  SoundPump(Gf1& card, int audioRate) : stream_(card), resampler_(audioRate) {}
  void pump();
  // The frames before this one are made but not sent: unheard, as a seek
  // plays the song up to its target.
  void sendFrom(std::int64_t frame) { sendFrom_ = frame; }

 private:
  host::CardStream stream_;
  host::Resampler resampler_;
  std::vector<std::int16_t> cardFrames_;
  std::vector<host::CardRun> runs_;
  std::vector<std::int16_t> out_;
  std::int64_t made_ = 0;
  std::int64_t sendFrom_ = 0;
};

}  // namespace zv::web
