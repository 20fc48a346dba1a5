// The voice engine: output samples are made in blocks; within a block each
// active voice adds its runs into the mix buffers (gf1_voice_mix.h), and the
// sum goes out as saturated 16-bit frames. A voice's interrupts of a block
// are raised once its block is mixed: the card's pending bits only collect,
// and none is delivered before the block ends.
//
// With the mix thread on, a block's voices move on the program's thread
// without sound (mixVoice with audible false takes the very same steps), and
// the worker mixes from the copy taken at the block's start: the same voices,
// the same steps, the same sound.
#include "platform/gf1/gf1_synth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_voice_capture.h"
#include "platform/gf1/gf1_voice_mix.h"
#include "platform/gf1/gf1_voice_step.h"
#include "platform/spin_wait.h"
#include "platform/thread_placement.h"

namespace zv {

namespace {

std::int16_t saturate(std::int32_t x) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(x, INT16_MIN, INT16_MAX));
}

void saturatePlain(const std::int32_t* left, const std::int32_t* right, std::size_t count, std::int16_t* to) {
  for (std::size_t i = 0; i < count; ++i) {
    *to++ = saturate(left[i]);
    *to++ = saturate(right[i]);
  }
}

// The sums as interleaved 16-bit frames, saturated: on x86-64 four frames at
// a time, a signed pack saturating as saturate does.
#if defined(__SSE2__)
void saturateFrames(const std::int32_t* left, const std::int32_t* right, std::size_t count, std::int16_t* to) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i),
                     _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
  }
  saturatePlain(left + i, right + i, count - i, to + 2 * i);
}
#else
void saturateFrames(const std::int32_t* left, const std::int32_t* right, std::size_t count, std::int16_t* to) {
  saturatePlain(left, right, count, to);
}
#endif

}  // namespace

// A block for the worker: its length, and the voices as they stood at its
// start when it makes sound (none for a silent block); or, in place of a
// block, what runs once the blocks before it are mixed (afterMix).
struct MixJob {
  std::int64_t frames = 0;
  int voices = 0;
  std::uint32_t heard = ~0u;  // the voices in the mix (setHeardVoices)
  std::array<Gf1Voice, Gf1::kVoices> state{};
  std::function<void()> then;
};

// The program's thread gathers jobs and hands them over in batches; the
// worker mixes the batches in the order they came. It touches the jobs, card
// memory (reading) and the synthesiser's output side, nothing else.
struct Gf1Synth::MixThread {
  // A hand-over every so many frames or jobs: each wakes the worker, which
  // costs the program's thread more than gathering a few hundred jobs
  // (about 1 KB each) does; a settle mixes what is gathered itself.
  static constexpr std::int64_t kHandOverFrames = 16384;
  static constexpr std::size_t kHandOverJobs = 256;
  // Batches waiting at most; a program faster than the worker waits for it.
  static constexpr std::size_t kMaxWaiting = 4;
  // Either side spins this long before it sleeps: about the time the other
  // takes for a batch, so that in a steady run neither sleeps and each keeps
  // a processor of its own (spin_wait.h).
  static constexpr std::chrono::nanoseconds kSpin = std::chrono::milliseconds(2);

  explicit MixThread(Gf1Synth& s)
      : synth(s), thread([this, feeder = currentProcessor()] {
          keepOffProcessor(feeder);
          work();
        }) {}
  ~MixThread() {
    handOver();
    {
      std::lock_guard lock(mutex);
      closing.store(true, std::memory_order_release);
    }
    changed.notify_all();
    thread.join();
  }
  MixThread(const MixThread&) = delete;
  MixThread& operator=(const MixThread&) = delete;

  // --- the program's side
  // A batch's jobs stay made once made: a job taken again is only reset
  // (the voices beyond its count are never read), which costs less than
  // making its kilobyte anew for every block.
  MixJob& next(std::int64_t frames) {
    if (gathering.used == gathering.jobs.size()) {
      if (gathering.jobs.capacity() < kHandOverJobs) gathering.jobs.reserve(kHandOverJobs);
      gathering.jobs.emplace_back();
    }
    MixJob& job = gathering.jobs[gathering.used++];
    job.frames = frames;
    job.voices = 0;
    job.heard = ~0u;
    job.then = nullptr;
    gatheredFrames += frames;
    return job;
  }
  void handOverIfDue() {
    if (gatheredFrames >= kHandOverFrames || gathering.used >= kHandOverJobs) handOver();
  }
  void handOver() {
    if (gathering.used == 0) return;
    spinUntil([&] { return queued.load(std::memory_order_acquire) < kMaxWaiting; }, kSpin);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting.size() < kMaxWaiting; });
    waiting.push_back(std::move(gathering));
    queued.store(waiting.size(), std::memory_order_release);
    ++handed;
    gathering = Batch{};
    if (!spare.empty()) {
      gathering = std::move(spare.back());
      spare.pop_back();
    }
    gatheredFrames = 0;
    changed.notify_all();
  }
  // Waits for the batches handed over, then mixes what is still gathering
  // here: the worker is idle then, and a hand-over and its wake-ups would
  // cost more than the mix. The output side is the caller's until the next
  // hand-over.
  void settle() {
    if (!spinUntil([&] { return done.load(std::memory_order_acquire) == handed; }, kSpin)) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return done.load(std::memory_order_relaxed) == handed; });
    }
    gathering.mixAll(synth);
    gatheredFrames = 0;
  }

  // --- the worker
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (waiting.empty() && !closing.load(std::memory_order_relaxed)) {
        lock.unlock();
        spinUntil(
            [&] { return queued.load(std::memory_order_acquire) > 0 || closing.load(std::memory_order_acquire); },
            kSpin);
        lock.lock();
      }
      changed.wait(lock, [&] { return closing.load(std::memory_order_relaxed) || !waiting.empty(); });
      if (waiting.empty()) return;  // closing, and all done
      Batch batch = std::move(waiting.front());
      waiting.pop_front();
      queued.store(waiting.size(), std::memory_order_release);
      changed.notify_all();  // room for the program's next batch
      lock.unlock();
      batch.mixAll(synth);
      lock.lock();
      spare.push_back(std::move(batch));
      done.fetch_add(1, std::memory_order_release);
      changed.notify_all();
    }
  }

  struct Batch {
    std::vector<MixJob> jobs;
    std::size_t used = 0;  // the jobs in the batch: the first used
    void mixAll(Gf1Synth& s) {
      for (std::size_t i = 0; i < used; ++i) s.mixJob(jobs[i]);
      used = 0;
    }
  };

  Gf1Synth& synth;

  // --- the program's side
  Batch gathering;
  std::int64_t gatheredFrames = 0;
  std::uint64_t handed = 0;  // batches handed over

  // --- shared, under mutex
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> waiting;
  std::vector<Batch> spare;  // emptied batches, their jobs kept
  // Written under mutex, read by a spinning side without it.
  std::atomic<std::size_t> queued{0};  // waiting.size()
  std::atomic<bool> closing{false};
  std::atomic<std::uint64_t> done{0};  // batches mixed into the ring (written under mutex)

  std::thread thread;  // last: it starts once the rest stands
};

Gf1Synth::Gf1Synth(Machine& machine, Gf1& card)
    : m_(machine),
      card_(card),
      anchorTime_(machine.now()),
      voicesAtAnchor_(card.activeVoices()),
      ring_(kDefaultCapacityFrames * 2) {
  card_.setRenderHook([](void* synth, Nanos now) { static_cast<Gf1Synth*>(synth)->renderUpTo(now); }, this);
}

Gf1Synth::~Gf1Synth() {
  mixThread_.reset();
  if (tickArmed_) m_.cancel(tick_);
  card_.setRenderHook(nullptr, nullptr);
}

Nanos Gf1Synth::frameTime(std::int64_t n) const {
  return anchorTime_ + mulDiv(n - anchorIndex_, voicesAtAnchor_ * kNanosPerSecond, Gf1::kMasterRate);
}

Nanos Gf1Synth::nextFrameTime() const { return frameTime(rendered_); }

void Gf1Synth::renderUpTo(Nanos now) {
  // A program writes several registers at one moment: after the first,
  // every sample before now is made and the look after the writes planned.
  // The card calls in before every voice register write, so the check
  // stands alone, without the frame the rendering needs.
  if (now <= renderedBefore_ && tickArmed_ && tickTime_ <= now && card_.activeVoices() == voicesAtAnchor_) return;
  renderAndArm(now);
}

[[gnu::noinline]] void Gf1Synth::renderAndArm(Nanos now) {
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
  // A chip held in reset makes silence and moves nothing.
  const bool running = card_.running();
  const bool audible = running && card_.outputEnabled();
  const std::span<const std::uint8_t> dram = std::as_const(card_).dram();
  if (mixThread_) {
    MixJob& job = mixThread_->next(frames);
    if (audible) {
      job.voices = voicesAtAnchor_;
      job.heard = heardVoices_;
      for (int n = 0; n < voicesAtAnchor_; ++n) job.state[n] = card_.voice(n);
    }
    if (running) {
      const gf1::MixTarget none{nullptr, nullptr, nullptr, nullptr};
      for (int n = 0; n < voicesAtAnchor_; ++n) {
        const gf1::VoiceIrqs irqs = gf1::mixVoice(dram, card_.voice(n), frames, false, none);
        if (irqs.wave || irqs.ramp) card_.raiseVoiceIrq(n, irqs.wave, irqs.ramp);
      }
    }
    mixThread_->handOverIfDue();
  } else {
    clearBlock(frames);
    if (capture_) capture_->beginBlock(frames);
    if (running) {
      const gf1::MixTarget target{mixLeft_.data(), mixRight_.data(), heldLeft_.data(), heldRight_.data()};
      for (int n = 0; n < voicesAtAnchor_; ++n) {
        const bool heard = audible && (heardVoices_ >> n & 1u) != 0;
        const gf1::VoiceIrqs irqs =
            capture_ ? capture_->mix(dram, n, card_.voice(n), frames, audible, heard, mixLeft_.data(), mixRight_.data())
                     : gf1::mixVoice(dram, card_.voice(n), frames, heard, target);
        if (irqs.wave || irqs.ramp) card_.raiseVoiceIrq(n, irqs.wave, irqs.ramp);
      }
    }
    if (capture_) capture_->endBlock(running ? voicesAtAnchor_ : 0, frames);
    finishBlock(frames);
  }
  rendered_ += frames;
}

// On the worker: the job's copy of the voices takes the steps the card's
// voices took on the program's thread, this time with sound.
void Gf1Synth::mixJob(MixJob& job) {
  if (job.then) return job.then();
  clearBlock(job.frames);
  const std::span<const std::uint8_t> dram = std::as_const(card_).dram();
  const gf1::MixTarget target{mixLeft_.data(), mixRight_.data(), heldLeft_.data(), heldRight_.data()};
  if (capture_) {
    capture_->beginBlock(job.frames);
    for (int n = 0; n < job.voices; ++n) {
      const bool heard = (job.heard >> n & 1u) != 0;
      capture_->mix(dram, n, job.state[n], job.frames, true, heard, mixLeft_.data(), mixRight_.data());
    }
    capture_->endBlock(job.voices, job.frames);
  } else {
    for (int n = 0; n < job.voices; ++n) {
      if (job.heard >> n & 1u) gf1::mixVoice(dram, job.state[n], job.frames, true, target);
    }
  }
  finishBlock(job.frames);
}

// The held buffers need no clearing: finishBlock leaves them zero.
void Gf1Synth::clearBlock(std::int64_t frames) {
  std::fill_n(mixLeft_.begin(), frames, 0);
  std::fill_n(mixRight_.begin(), frames, 0);
}

void Gf1Synth::finishBlock(std::int64_t frames) {
  const std::size_t count = frames > 0 ? static_cast<std::size_t>(frames) : 0;
  // A block's voices write its held buffers at its samples 0 to count only.
  // Most blocks have no still voice that sounds: all zero, they add nothing.
  std::int32_t any = 0;
  for (std::size_t i = 0; i <= count; ++i) any |= heldLeft_[i] | heldRight_[i];
  if (any != 0) {
    gf1::addHeldSound({mixLeft_.data(), mixRight_.data(), heldLeft_.data(), heldRight_.data()}, count);
    std::fill_n(heldLeft_.begin(), count + 1, 0);
    std::fill_n(heldRight_.begin(), count + 1, 0);
  }
  pushBlock(frames);
}

void Gf1Synth::setMixThread(bool on) {
  std::lock_guard lock(m_.deviceLock());
  if (on && !mixThread_) {
    mixThread_ = std::make_unique<MixThread>(*this);
  } else if (!on) {
    mixThread_.reset();  // mixes what it holds first
  }
}

void Gf1Synth::setVoiceCapture(std::size_t frames) {
  std::lock_guard lock(m_.deviceLock());
  settle();
  if (frames == 0) {
    capture_.reset();
  } else {
    capture_ = std::make_unique<gf1::VoiceCapture>(frames);
  }
}

std::size_t Gf1Synth::takeVoiceCapture(std::vector<std::int16_t>& out) {
  std::lock_guard lock(m_.deviceLock());
  renderUpTo(m_.now());
  settle();
  return capture_ ? capture_->take(out) : 0;
}

void Gf1Synth::setHeardVoices(std::uint32_t voices) {
  std::lock_guard lock(m_.deviceLock());
  heardVoices_ = voices;
}

void Gf1Synth::settle() const {
  if (mixThread_) mixThread_->settle();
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
  saturateFrames(mixLeft_.data() + from, mixRight_.data() + from, first, ring_.data() + 2 * at);
  saturateFrames(mixLeft_.data() + from + first, mixRight_.data() + from + first, count - first, ring_.data());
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
  settle();
  drainMixed(out);
  return card_.outputRateMilliHz();
}

void Gf1Synth::renderToClock() {
  std::lock_guard lock(m_.deviceLock());
  renderUpTo(m_.now());
}

void Gf1Synth::afterMix(std::function<void()> then) {
  std::lock_guard lock(m_.deviceLock());
  if (!mixThread_) return then();
  mixThread_->next(0).then = std::move(then);
  mixThread_->handOverIfDue();
}

std::int64_t Gf1Synth::drainMixed(std::vector<std::int16_t>& out) {
  // The held frames stand in at most two stretches: from the oldest to the
  // ring's end, and from its start on.
  const std::size_t capacity = ring_.size() / 2;
  const std::size_t first = std::min(size_, capacity - head_);
  const auto from = ring_.begin() + static_cast<std::ptrdiff_t>(2 * head_);
  out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(2 * first));
  out.insert(out.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(2 * (size_ - first)));
  head_ = 0;
  size_ = 0;
  return dropped_;
}

void Gf1Synth::setCapacity(std::size_t frames) {
  std::lock_guard lock(m_.deviceLock());
  settle();
  std::vector<std::int16_t> held;
  const std::size_t capacity = ring_.size() / 2;
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t at = (head_ + i) % capacity;
    held.push_back(ring_[2 * at]);
    held.push_back(ring_[2 * at + 1]);
  }
  ring_ = ZeroedBuffer<std::int16_t>(std::max<std::size_t>(frames, 1) * 2);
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
