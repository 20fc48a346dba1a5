#pragma once
// The GF1's voice engine: turns the voices' registers into 16-bit stereo
// frames at the card's output rate (617,400 / active voices per second),
// advancing each voice's current address and current volume as the chip does,
// so a program reading them back sees playback move.
//
// Output sample n falls at machine time n x active voices / 617,400 s. The
// card calls renderUpTo before every register write that changes what the
// voices play; this renders every sample due before that moment, so the
// change lands on the next one. A voice whose end or ramp bound raises an
// interrupt has a machine event at the sample where it gets there, so the
// interrupt comes at that sample's time without any port access. The frames
// collect in a bounded ring that the host's sound output drains; when nobody
// drains, the oldest are dropped.
//
// Each voice is mixed in runs: as many samples as pass before its address or
// its ramp meets a bound, or the ramp takes a step (gf1_voice_mix.h).
//
// It runs with the machine's device lock held, and can mix on a worker
// thread of its own; the rules for both are in docs/architecture.md,
// "Threads and locks".
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/types.h"
#include "platform/zeroed_buffer.h"

namespace zv {

class Gf1;
struct Gf1Voice;
struct MixJob;
namespace gf1 {
class VoiceCapture;
}

class Gf1Synth {
 public:
  // Four seconds at 44.1 kHz.
  static constexpr std::size_t kDefaultCapacityFrames = 176'400;

  Gf1Synth(Machine& machine, Gf1& card);
  ~Gf1Synth();
  Gf1Synth(const Gf1Synth&) = delete;
  Gf1Synth& operator=(const Gf1Synth&) = delete;

  // Renders every output sample that falls before now.
  void renderUpTo(Nanos now);

  // Brings playback up to the machine's clock, then appends the frames made
  // so far (interleaved left, right) to out and empties the ring. Safe from
  // the host's sound thread: it takes the device lock. Returns the card's
  // output rate in mHz as it stands then (read under the same lock).
  std::int64_t drain(std::vector<std::int16_t>& out);

  // Renders every output sample before the machine's clock. Takes the device
  // lock.
  void renderToClock();
  // Has then run once every sample rendered so far is in the ring: with the
  // mix thread on, on the side that mixes (the worker, or the caller of a
  // settle) after the blocks before it, so the program's thread does not
  // wait for the mix; without, at once. There the ring is then's own: it
  // takes the frames with drainMixed.
  void afterMix(std::function<void()> then);
  // For then of afterMix: appends the frames in the ring to out, empties it,
  // and returns the frames dropped so far (framesDropped).
  std::int64_t drainMixed(std::vector<std::int16_t>& out);

  // The ring's size in frames (at least 1); frames beyond it are dropped.
  void setCapacity(std::size_t frames);
  std::size_t pendingFrames() const {
    settle();
    return size_;
  }
  // Output samples made since the synthesiser started, and those lost to a full ring.
  std::int64_t framesRendered() const { return rendered_; }
  std::int64_t framesDropped() const {
    settle();
    return dropped_;
  }
  // Machine time of the next output sample.
  Nanos nextFrameTime() const;

  // Mixes on a worker thread from now on, or again on the caller's. For runs
  // in virtual time, where one thread would carry both the machine and the
  // mixing. Takes the device lock.
  void setMixThread(bool on);
  bool mixThread() const { return mixThread_ != nullptr; }
  // The voices whose sound goes into the output, one bit each (voice 0 the
  // lowest); the others play on unheard, as the chip moves them. All of them
  // unless set: a host that records one voice alone sets it. Takes the
  // device lock.
  void setHeardVoices(std::uint32_t voices);
  // Waits until every block handed to the worker is in the ring, then mixes
  // the blocks not yet handed over on the caller's thread (at once without a
  // mix thread). Before a write to card memory, which the worker may be
  // reading, and before anything reads the ring.
  void settle() const;

  // Keeps each voice's own sound before the mix (gf1_voice_capture.h), the
  // newest `frames` frames of each from the next sample on; 0 stops keeping
  // it. Off at the start. Takes the device lock.
  void setVoiceCapture(std::size_t frames);
  // Appends the voices' frames kept since the last take, voice after voice,
  // and returns the frames per voice (0 when the capture is off). Takes the
  // device lock.
  std::size_t takeVoiceCapture(std::vector<std::int16_t>& out);

 private:
  // Samples mixed at once: the mix buffers' size.
  static constexpr std::int64_t kBlockFrames = 1024;

  struct MixThread;

  Nanos frameTime(std::int64_t n) const;
  void renderAndArm(Nanos now);
  void renderFrames(Nanos now);
  void renderBlock(std::int64_t frames);
  void mixJob(MixJob& job);
  // The mix buffers cleared for a block, and the block, summed, into the ring.
  void clearBlock(std::int64_t frames);
  void finishBlock(std::int64_t frames);
  void push(std::int16_t left, std::int16_t right);
  void pushBlock(std::int64_t frames);
  std::int64_t nextIrqFrame() const;
  void planIrq();
  void armTick(Nanos when);

  Machine& m_;
  Gf1& card_;

  // Output position: sample anchorIndex_ falls at anchorTime_, later ones
  // every voicesAtAnchor_ / 617,400 s after it.
  Nanos anchorTime_ = 0;
  std::int64_t anchorIndex_ = 0;
  int voicesAtAnchor_ = 14;
  std::int64_t rendered_ = 0;

  // The output side: with a mix thread, its worker's alone until settle.
  std::int64_t dropped_ = 0;
  ZeroedBuffer<std::int16_t> ring_;  // interleaved frames
  std::size_t head_ = 0;            // oldest frame
  std::size_t size_ = 0;            // frames held

  std::array<std::int32_t, kBlockFrames> mixLeft_{};
  std::array<std::int32_t, kBlockFrames> mixRight_{};
  // Held levels as differences from sample to sample (gf1_voice_mix.h).
  std::array<std::int32_t, kBlockFrames + 1> heldLeft_{};
  std::array<std::int32_t, kBlockFrames + 1> heldRight_{};

  // The one pending event: just after a register write, or at the sample
  // where a voice's interrupt comes.
  Machine::EventId tick_ = 0;
  bool tickArmed_ = false;
  Nanos tickTime_ = 0;
  // The moment of the last renderFrames: a program writing many registers
  // at one moment renders once.
  Nanos renderedBefore_ = 0;

  std::uint32_t heardVoices_ = ~0u;

  // With a mix thread, the worker's alone until settle.
  std::unique_ptr<gf1::VoiceCapture> capture_;
  std::unique_ptr<MixThread> mixThread_;
};

}  // namespace zv
