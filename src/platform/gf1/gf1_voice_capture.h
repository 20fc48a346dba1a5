#pragma once
// Each voice's own sound before the mix, for pictures of the card at work
// (a scope per voice): kept only while asked for. With it on, a block's
// voice mixes alone into a buffer of its own first, and from there into the
// block's sum, which comes out as it does without it (the same integers,
// added in another order).
//
// Every voice gets each block's frames, silence where it did not sound (an
// inactive voice, the chip in reset), so the voices' frames stay side by
// side in time with the card's output.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_voice_mix.h"

namespace zv::gf1 {

class VoiceCapture {
 public:
  static constexpr std::int64_t kBlockFrames = 1024;

  // Keeps the newest `frames` frames (at least a block's) of every voice.
  explicit VoiceCapture(std::size_t frames);

  // A block of frames (at most kBlockFrames) is made: room for it, the
  // oldest frames dropped when there is none.
  void beginBlock(std::int64_t frames);
  // Mixes the block's samples of the voice (as mixVoice does) alone, keeps
  // them as voice n's and, when heard, adds them to the sum's left and right.
  VoiceIrqs mix(std::span<const std::uint8_t> dram, int n, Gf1Voice& v, std::int64_t frames, bool audible,
                bool heard, std::int32_t* left, std::int32_t* right);
  // The block ends, silent for voices from..31.
  void endBlock(int from, std::int64_t frames);

  // Frames held per voice, and frames lost because nobody took them in time.
  std::size_t heldFrames() const { return held_; }
  std::int64_t droppedFrames() const { return dropped_; }
  // Appends what is held, voice after voice (each heldFrames() interleaved
  // stereo frames, oldest first), and forgets it. Returns the frames per voice.
  std::size_t take(std::vector<std::int16_t>& out);

 private:
  // Voice n's frames of the block, from the sums made (null: silence).
  void keep(int n, const std::int32_t* left, const std::int32_t* right, std::int64_t frames);

  std::size_t capacity_;
  std::array<std::vector<std::int16_t>, Gf1::kVoices> rings_;  // interleaved frames
  std::size_t head_ = 0;  // oldest frame, the same for every voice
  std::size_t held_ = 0;
  std::int64_t dropped_ = 0;

  std::array<std::int32_t, kBlockFrames> left_{};
  std::array<std::int32_t, kBlockFrames> right_{};
  std::array<std::int32_t, kBlockFrames + 1> heldLeft_{};
  std::array<std::int32_t, kBlockFrames + 1> heldRight_{};
};

}  // namespace zv::gf1
