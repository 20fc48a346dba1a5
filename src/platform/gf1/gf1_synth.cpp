// The voice engine: output samples are made in blocks; within a block each
// active voice adds its runs into the mix buffers (gf1_voice_mix.h), and the
// sum goes out as saturated 16-bit frames. A voice's interrupts of a block
// are raised once its block is mixed: the card's pending bits only collect,
// and none is delivered before the block ends.
#include "platform/gf1/gf1_synth.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_voice_mix.h"
#include "platform/gf1/gf1_voice_step.h"

namespace zv {

namespace {

std::int16_t saturate(std::int32_t x) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(x, INT16_MIN, INT16_MAX));
}

}  // namespace

Gf1Synth::Gf1Synth(Machine& machine, Gf1& card)
    : m_(machine),
      card_(card),
      anchorTime_(machine.now()),
      voicesAtAnchor_(card.activeVoices()),
      ring_(kDefaultCapacityFrames * 2) {
  card_.setRenderHook([this](Nanos now) { renderUpTo(now); });
}

Gf1Synth::~Gf1Synth() {
  if (tickArmed_) m_.cancel(tick_);
  card_.setRenderHook(nullptr);
}

Nanos Gf1Synth::frameTime(std::int64_t n) const {
  return anchorTime_ + mulDiv(n - anchorIndex_, voicesAtAnchor_ * kNanosPerSecond, Gf1::kMasterRate);
}

Nanos Gf1Synth::nextFrameTime() const { return frameTime(rendered_); }

void Gf1Synth::renderUpTo(Nanos now) {
  renderFrames(now);
  // The card calls in before a write: look again once the write has landed.
  armTick(now);
}

void Gf1Synth::renderFrames(Nanos now) {
  // A new voice count (written since the last call) sets the pace from the
  // next sample on.
  if (const int voices = card_.activeVoices(); voices != voicesAtAnchor_) {
    anchorTime_ = nextFrameTime();
    anchorIndex_ = rendered_;
    voicesAtAnchor_ = voices;
  } else if (now <= renderedBefore_) {
    return;  // every sample before now is made already
  }
  renderedBefore_ = now;
  // The first sample at or after now: an estimate, then made exact.
  std::int64_t end =
      anchorIndex_ + mulDiv(std::max<Nanos>(now - anchorTime_, 0), Gf1::kMasterRate, voicesAtAnchor_ * kNanosPerSecond);
  while (frameTime(end) < now) ++end;
  while (end > rendered_ && frameTime(end - 1) >= now) --end;
  while (rendered_ < end) renderBlock(std::min(end - rendered_, kBlockFrames));
}

void Gf1Synth::renderBlock(std::int64_t frames) {
  std::fill_n(mixLeft_.begin(), frames, 0);
  std::fill_n(mixRight_.begin(), frames, 0);
  std::fill_n(heldLeft_.begin(), frames + 1, 0);
  std::fill_n(heldRight_.begin(), frames + 1, 0);
  // A chip held in reset makes silence and moves nothing.
  if (card_.running()) {
    const bool audible = card_.outputEnabled();
    const std::span<const std::uint8_t> dram = std::as_const(card_).dram();
    const gf1::MixTarget target{mixLeft_.data(), mixRight_.data(), heldLeft_.data(), heldRight_.data()};
    for (int n = 0; n < voicesAtAnchor_; ++n) {
      const gf1::VoiceIrqs irqs = gf1::mixVoice(dram, card_.voice(n), frames, audible, target);
      if (irqs.wave || irqs.ramp) card_.raiseVoiceIrq(n, irqs.wave, irqs.ramp);
    }
  }
  std::int32_t heldLeft = 0;
  std::int32_t heldRight = 0;
  for (std::int64_t i = 0; i < frames; ++i) {
    heldLeft += heldLeft_[i];
    heldRight += heldRight_[i];
    mixLeft_[i] += heldLeft;
    mixRight_[i] += heldRight;
  }
  pushBlock(frames);
  rendered_ += frames;
}

// The block's frames, saturated to 16 bits, into the ring: in at most two
// stretches, after dropping the oldest frames that no longer fit.
void Gf1Synth::pushBlock(std::int64_t frames) {
  const std::size_t capacity = ring_.size() / 2;
  auto count = static_cast<std::size_t>(frames);
  std::size_t from = 0;
  if (count > capacity) {  // only the newest fit at all
    from = count - capacity;
    dropped_ += static_cast<std::int64_t>(from);
    count = capacity;
  }
  if (size_ + count > capacity) {
    const std::size_t lost = size_ + count - capacity;
    head_ = (head_ + lost) % capacity;
    size_ -= lost;
    dropped_ += static_cast<std::int64_t>(lost);
  }
  const std::size_t at = (head_ + size_) % capacity;
  const std::size_t first = std::min(count, capacity - at);
  std::int16_t* to = ring_.data() + 2 * at;
  for (std::size_t i = from; i < from + first; ++i) {
    *to++ = saturate(mixLeft_[i]);
    *to++ = saturate(mixRight_[i]);
  }
  to = ring_.data();
  for (std::size_t i = from + first; i < from + count; ++i) {
    *to++ = saturate(mixLeft_[i]);
    *to++ = saturate(mixRight_[i]);
  }
  size_ += count;
}

void Gf1Synth::push(std::int16_t left, std::int16_t right) {
  const std::size_t capacity = ring_.size() / 2;
  if (size_ == capacity) {  // full: the oldest frame goes
    head_ = head_ + 1 == capacity ? 0 : head_ + 1;
    --size_;
    ++dropped_;
  }
  std::size_t at = head_ + size_;
  if (at >= capacity) at -= capacity;
  ring_[2 * at] = left;
  ring_[2 * at + 1] = right;
  ++size_;
}

std::int64_t Gf1Synth::drain(std::vector<std::int16_t>& out) {
  std::lock_guard lock(m_.deviceLock());
  renderUpTo(m_.now());
  // The held frames stand in at most two stretches: from the oldest to the
  // ring's end, and from its start on.
  const std::size_t capacity = ring_.size() / 2;
  const std::size_t first = std::min(size_, capacity - head_);
  const auto from = ring_.begin() + static_cast<std::ptrdiff_t>(2 * head_);
  out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(2 * first));
  out.insert(out.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(2 * (size_ - first)));
  head_ = 0;
  size_ = 0;
  return card_.outputRateMilliHz();
}

void Gf1Synth::setCapacity(std::size_t frames) {
  std::lock_guard lock(m_.deviceLock());
  std::vector<std::int16_t> held;
  const std::size_t capacity = ring_.size() / 2;
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t at = (head_ + i) % capacity;
    held.push_back(ring_[2 * at]);
    held.push_back(ring_[2 * at + 1]);
  }
  ring_.assign(std::max<std::size_t>(frames, 1) * 2, 0);
  head_ = 0;
  size_ = 0;
  for (std::size_t i = 0; i < held.size(); i += 2) push(held[i], held[i + 1]);
}

// The sample at which the next voice interrupt comes: the first where a
// voice with its IRQ bit set meets its end address or its ramp bound.
std::int64_t Gf1Synth::nextIrqFrame() const {
  std::int64_t soonest = gf1::kNever;
  if (!card_.running()) return soonest;
  for (int n = 0; n < voicesAtAnchor_; ++n) {
    const Gf1Voice& v = card_.voice(n);
    if (v.control & gf1::kIrqAtEnd) soonest = std::min(soonest, gf1::samplesToAddressBound(v));
    if (v.volumeControl & gf1::kIrqAtEnd) soonest = std::min(soonest, gf1::samplesToRampBound(v));
  }
  return soonest == gf1::kNever ? soonest : rendered_ + soonest - 1;
}

// An event just after that sample's time renders it, and the interrupt it
// raises is delivered then.
void Gf1Synth::planIrq() {
  if (const std::int64_t frame = nextIrqFrame(); frame != gf1::kNever) armTick(frameTime(frame) + 1);
}

// Keeps the earlier of the pending event and one at when: each renders, then
// plans the next.
void Gf1Synth::armTick(Nanos when) {
  if (tickArmed_) {
    if (tickTime_ <= when) return;
    m_.cancel(tick_);
  }
  tickArmed_ = true;
  tickTime_ = when;
  tick_ = m_.schedule(when, [this] {
    tickArmed_ = false;
    renderFrames(m_.now());
    planIrq();
  });
}

}  // namespace zv
