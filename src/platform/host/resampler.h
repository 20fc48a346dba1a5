#pragma once
// The two halves of every sound output: CardStream takes the voice engine's
// frames and tells at which rate each was made (the rate follows the active
// voice count, so it can change between two drains), and Resampler turns
// frames at any such rate into frames at one fixed output rate.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/types.h"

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

  // The same take in two steps, for a voice engine that mixes on its worker
  // (Gf1Synth::afterMix): mark notes where the engine stands once it has
  // rendered up to the clock, on the program's thread; takeMixed takes the
  // frames up to the mark where the engine's ring is the caller's.
  struct Mark {
    Nanos time = 0;
    std::int64_t rendered = 0;
    int voices = 14;
  };
  Mark mark() const;
  void takeMixed(const Mark& mark, std::vector<std::int16_t>& frames, std::vector<CardRun>& runs);

 private:
  void takeAt(const Mark& mark, std::int64_t dropped, std::vector<std::int16_t>& frames, std::vector<CardRun>& runs);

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

// A polyphase filter: each output frame is the dot product of a window of
// input frames with the set of integer taps for its time's fraction of a
// frame. The output rate over a card's rate (the master rate over the voice
// count) is a fraction L / M with L small: L tap sets, and the times exact. Integer
// arithmetic throughout: the same input gives the same bytes on any machine,
// whichever instruction set does the sums.
//
// The loop that makes the sums: a plain one, or one with AVX2 or with
// AVX-512 (F, BW, VL), each giving the same frames. One the CPU lacks
// leaves the sums to the plain loop.
enum class FilterLoop { Plain, Avx2, Avx512 };
// The fastest this CPU runs.
FilterLoop hostFilterLoop();

class Resampler {
 public:
  // outputRate in whole frames per second.
  explicit Resampler(int outputRate, FilterLoop loop = hostFilterLoop());
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends to out what the filter gives for in (interleaved stereo) made at
  // inputMilliHz. A new input rate first flushes what the old one holds. A
  // rate equal to the output rate passes the frames through untouched.
  void process(std::int64_t inputMilliHz, std::span<const std::int16_t> in, std::vector<std::int16_t>& out);
  // process() for each run of frames in turn, as CardStream::take lists them.
  void processRuns(std::span<const std::int16_t> frames, std::span<const CardRun> runs,
                   std::vector<std::int16_t>& out);
  // Appends what the filter still holds: the frames that fall within the
  // input's time. The next process starts afresh.
  void flush(std::vector<std::int16_t>& out);

  int outputRate() const { return outputRate_; }

  // The taps of the filter for one ratio (in resampler.cpp).
  struct Filter;

 private:
  void open(std::int64_t inputMilliHz);
  // Every output frame whose window is in hand, at most limit of them.
  void produce(std::vector<std::int16_t>& out, std::int64_t limit);

  const int outputRate_;
  const FilterLoop loop_;
  std::int64_t inputMilliHz_ = 0;  // 0: none yet
  std::shared_ptr<const Filter> filter_;  // null while passing through
  // Input frames still under a window to come, one channel each.
  std::vector<std::int16_t> left_;
  std::vector<std::int16_t> right_;
  std::int64_t unit_ = 1;      // output frames' times in 1/unit_ input frames
  std::int64_t step_ = 1;      // from one output frame to the next
  int phaseShift_ = 0;         // a time's fraction over 2^phaseShift_ is its tap set
  std::size_t window_ = 0;     // where the next output frame's window starts
  std::int64_t fraction_ = 0;  // its time past the window's centre, in 1/unit_ frames
  std::int64_t framesIn_ = 0;   // since the filter opened
  std::int64_t framesOut_ = 0;
};

}  // namespace zv::host
