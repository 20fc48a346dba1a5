/*
 * Records voices into one ring of 16-bit stereo frames each, all sharing a single head and fill
 * count. For each block, beginBlock frees room, mix writes a voice at the common position, and
 * endBlock silences the remaining voices before advancing the count. take then unrolls and empties
 * all the rings together.
 */
#include "platform/gf1/gf1_voice_capture.h"

#include <algorithm>

namespace zv::gf1 {

VoiceCapture::VoiceCapture(std::size_t frames) : capacity_(std::max<std::size_t>(frames, kBlockFrames)) {
  for (auto& ring : rings_) ring.assign(capacity_ * 2, 0);
}

void VoiceCapture::beginBlock(std::int64_t frames) {
  const auto count = static_cast<std::size_t>(frames);
  // With capacity 1024, 1000 held and a block of 100, the oldest 76 go and 924 stay. The loss
  // cannot exceed held_, as a block never outgrows the capacity.
  if (held_ + count <= capacity_) return;
  const std::size_t lost = held_ + count - capacity_;
  head_ = (head_ + lost) % capacity_;
  held_ -= lost;
  dropped_ += static_cast<std::int64_t>(lost);
}

VoiceIrqs VoiceCapture::mix(std::span<const std::uint8_t> dram, int n, Gf1Voice& v, std::int64_t frames,
                            bool audible, bool heard, std::int32_t* left, std::int32_t* right) {
  const auto count = static_cast<std::size_t>(frames);
  std::fill_n(left_.begin(), count, 0);
  std::fill_n(right_.begin(), count, 0);
  // One entry more than the block: a held sample's run is closed by a subtraction just past its
  // end, which may be index count.
  std::fill_n(heldLeft_.begin(), count + 1, 0);
  std::fill_n(heldRight_.begin(), count + 1, 0);
  const MixTarget alone{left_.data(), right_.data(), heldLeft_.data(), heldRight_.data()};
  const VoiceIrqs irqs = mixVoice(dram, v, frames, audible, alone);
  addHeldSound(alone, count);
  for (std::size_t i = 0; heard && i < count; ++i) {
    left[i] += left_[i];
    right[i] += right_[i];
  }
  keep(n, left_.data(), right_.data(), frames);
  return irqs;
}

// Voices below from must have gone through mix in this block, or their rings keep old data there.
void VoiceCapture::endBlock(int from, std::int64_t frames) {
  for (int n = std::max(from, 0); n < Gf1::kVoices; ++n) keep(n, nullptr, nullptr, frames);
  held_ += static_cast<std::size_t>(frames);
}

// One voice's sound is within 16 bits (its gains are at most unity): the
// clamp only guards the picture.
void VoiceCapture::keep(int n, const std::int32_t* left, const std::int32_t* right, std::int64_t frames) {
  std::vector<std::int16_t>& ring = rings_[static_cast<std::size_t>(n)];
  std::size_t at = (head_ + held_) % capacity_;
  for (std::int64_t i = 0; i < frames; ++i) {
    ring[2 * at] = left ? static_cast<std::int16_t>(std::clamp<std::int32_t>(left[i], INT16_MIN, INT16_MAX)) : 0;
    ring[2 * at + 1] =
        right ? static_cast<std::int16_t>(std::clamp<std::int32_t>(right[i], INT16_MIN, INT16_MAX)) : 0;
    if (++at == capacity_) at = 0;
  }
}

std::size_t VoiceCapture::take(std::vector<std::int16_t>& out) {
  // Frames up to the ring's end come first, then the wrapped rest: capacity 1024, head 1000 and
  // 100 held give 24 and 76.
  const std::size_t first = std::min(held_, capacity_ - head_);
  for (const auto& ring : rings_) {
    const auto from = ring.begin() + static_cast<std::ptrdiff_t>(2 * head_);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(2 * first));
    out.insert(out.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(2 * (held_ - first)));
  }
  const std::size_t frames = held_;
  head_ = 0;
  held_ = 0;
  return frames;
}

}  // namespace zv::gf1
