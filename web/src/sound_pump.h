#pragma once
// The card's sound to the page: what the voice engine has made up to the
// machine's clock, resampled to the page's audio rate.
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

 private:
  host::CardStream stream_;
  host::Resampler resampler_;
  std::vector<std::int16_t> cardFrames_;
  std::vector<host::CardRun> runs_;
  std::vector<std::int16_t> out_;
};

}  // namespace zv::web
