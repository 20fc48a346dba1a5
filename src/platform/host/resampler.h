#pragma once
// The two halves of every sound output: CardStream takes the voice engine's
// frames and tells at which rate each was made (the rate follows the active
// voice count, so it can change between two drains), and Resampler turns
// frames at any such rate into frames at one fixed output rate (libsoxr).
#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.h"

struct soxr;

namespace zv {
class Gf1;
}

namespace zv::host {

// A stretch of drained frames made at one rate.
struct CardRun {
  std::int64_t rateMilliHz = 0;
  std::size_t frames = 0;
};

class CardStream {
 public:
  // What the card made before is left behind: the stream starts at the
  // voice engine's next frame. Call it where nothing else moves the card.
  explicit CardStream(Gf1& card);

  // Machine time of the stream's first frame.
  Nanos startTime() const { return startTime_; }
  // The card's output rate when the stream started.
  std::int64_t startRateMilliHz() const;

  // Drains the card up to the machine's clock into frames (interleaved
  // stereo, replacing what was there) and lists its runs in order. Frames the
  // full ring lost come back as silence, so the stream keeps time. One change
  // of the voice count between two calls is placed to the frame; a second one
  // in the same stretch is counted at the later rate.
  void take(std::vector<std::int16_t>& frames, std::vector<CardRun>& runs);

 private:
  Gf1& card_;
  Nanos startTime_ = 0;
  int startVoices_ = 14;
  // Where the last take left the voice engine.
  Nanos lastTime_ = 0;
  std::int64_t lastRendered_ = 0;
  std::int64_t lastDropped_ = 0;
  int lastVoices_ = 14;
  std::vector<std::int16_t> drained_;
};

class Resampler {
 public:
  // outputRate in whole frames per second.
  explicit Resampler(int outputRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends to out what the filter gives for in (interleaved stereo) made at
  // inputMilliHz. A new input rate first flushes what the old one holds. A
  // rate equal to the output rate passes the frames through untouched.
  // The same input always gives the same output (no dither, one thread).
  void process(std::int64_t inputMilliHz, std::span<const std::int16_t> in, std::vector<std::int16_t>& out);
  // Appends what the filter still holds; the next process starts afresh.
  void flush(std::vector<std::int16_t>& out);

  int outputRate() const { return outputRate_; }

 private:
  void open(std::int64_t inputMilliHz);

  const int outputRate_;
  std::int64_t inputMilliHz_ = 0;  // 0: none yet
  soxr* soxr_ = nullptr;           // null while passing through
  std::int64_t framesIn_ = 0;      // since the filter opened
  std::int64_t framesOut_ = 0;
};

}  // namespace zv::host
