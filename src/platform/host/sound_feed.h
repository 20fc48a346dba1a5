#pragma once
// The card's sound on its way to a sound device in real time. The machine's
// thread, once every slice, takes the frames the card has made, resamples
// them to the device's rate (the same polyphase filter a WAV file gets) and
// writes them into a lock-free ring; the device's callback only copies from
// the ring. The device starts playing once the ring holds the latency, and
// the machine's pace follows the ring's level: a device whose crystal runs
// faster or slower than the host's clock gets the machine's frames at its
// own pace, with nothing dropped and nothing run dry over any length of run.
// The machine's slices end half-way between the device's callbacks, so each
// thread wakes once a callback, and either may come up to half a callback
// late or early without the other noticing.
//
// A host that wakes the machine late (a loaded machine) gets a longer
// latency: a wake a quarter of a callback late, or an underrun, adds a
// callback's worth to the ring at once, and half a minute without either
// takes it back, slowly, by the pace. The device starts with the longer
// latency, which a few calm seconds take back.
//
// An underrun (the device asked for more than there was while the machine
// was following the host's clock, once it had made any sound, and the
// machine made frames again after it) and a frame dropped to keep the delay
// from growing (the device fell far behind) are counted.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/frame_ring.h"
#include "platform/host/resampler.h"

namespace zv {
class Gf1;
class Machine;
}  // namespace zv

namespace zv::host {

struct SoundDeviceStats {
  std::int64_t underruns = 0;      // callbacks that found too few frames
  std::int64_t droppedFrames = 0;  // frames skipped to keep the delay bounded
};

class SoundFeed {
 public:
  // What the ring holds on average, ahead of the device, just after the
  // machine's wake half-way between two callbacks: a callback's worth and
  // half of one to spare, in callbacks. On a loaded host, a callback more.
  // With 40 ms callbacks, 60 ms (100 ms loaded), and the card's sound of a
  // moment reaches the device 40 ms later (80 ms loaded) and the ear within
  // a callback after that.
  static constexpr double kLatencyCalls = 1.5;
  static constexpr double kLoadedLatencyCalls = 2.5;
  // Before the device's first callback tells its size.
  static constexpr int kLatencyMs = 60;

  SoundFeed(Machine& machine, Gf1& card, int deviceRate);
  ~SoundFeed();
  SoundFeed(const SoundFeed&) = delete;
  SoundFeed& operator=(const SoundFeed&) = delete;

  // --- the machine's side: called while the program is not running, or on
  // its thread.
  // From the card's next frame on, the frames go to the device: the feed
  // takes the machine's slices and sets its pace.
  void start();
  // Leaves the machine's slices; what the ring holds still plays.
  void stop();
  // Takes the card's frames up to the machine's clock into the ring, sets
  // the machine's pace by the ring's level, and its next slice to end just
  // after a callback of the device's.
  void pump();
  // Host nanoseconds from the host's present moment until the device plays
  // the card's sound of the machine's present moment: what the ring holds
  // before it, and the time until the device's next callback (before the
  // first, half a buffer of bufferFrames). A picture of the moment shown
  // that much later goes with its sound.
  std::int64_t soundDelay(std::size_t bufferFrames) const;

  // --- the device's side (its callback): fills out with frames interleaved,
  // silence where there are none. Never waits, locks or allocates; of the
  // machine it reads only whether it follows the host's clock (an atomic).
  void fill(std::int16_t* out, std::size_t frames);

  SoundDeviceStats stats() const { return {underruns_.load(), dropped_.load()}; }
  // Whether the feed keeps the longer latency of a loaded host.
  bool loaded() const { return loaded_.load(std::memory_order_relaxed); }
  int deviceRate() const { return rate_; }

 private:
  void follow();
  void endSlicesBetweenCalls();
  void watchLoad();
  // The latency in frames, for callbacks of callFrames (0: not known yet).
  std::size_t latency(std::size_t callFrames, bool loaded) const;

  Machine& machine_;
  Gf1& card_;
  const int rate_;
  const std::size_t excess_;   // beyond the latency, frames the device skips
  FrameRing ring_;

  // --- the machine's side
  std::optional<CardStream> stream_;
  Resampler resampler_;
  std::vector<std::int16_t> frames_;
  std::vector<CardRun> runs_;
  std::vector<std::int16_t> out_;
  bool started_ = false;
  std::int64_t pumpedAt_ = 0;  // machine time of the last pump
  // The pace's controller: the smoothed level, its error summed over time,
  // and the machine time of the last look.
  double level_ = 0;
  double summed_ = 0;
  std::int64_t lastLook_ = 0;
  bool following_ = false;
  // The host's time the machine's next wake is planned for (0: none), and
  // of the last wake that came late.
  std::int64_t plannedWake_ = 0;
  std::int64_t lateAt_ = 0;

  // --- shared
  std::atomic<bool> live_{false};     // the machine makes frames for the device
  std::atomic<bool> sounded_{false};  // some of them were not silence
  std::atomic<bool> playing_{false};  // the device plays from the ring
  std::atomic<std::int64_t> calledAt_{0};     // the host's time of the device's last callback
  std::atomic<std::size_t> callFrames_{0};    // the frames it took
  std::atomic<bool> loaded_{false};  // the host is loaded: the longer latency
  std::atomic<bool> ranDry_{false};  // the device found the ring short; counted once frames come again
  std::atomic<std::int64_t> underruns_{0};
  std::atomic<std::int64_t> dropped_{0};

  // --- the device's side
  bool primed_ = false;
};

}  // namespace zv::host
