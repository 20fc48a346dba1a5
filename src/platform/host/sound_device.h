#pragma once
// The card's sound through the host's sound device (SDL2 audio) in real time:
// the device's callback takes the frames the voice engine has produced (it
// never moves the machine's clock), resampled with libsoxr from the card's
// output rate to the device's rate, with a latency buffer that keeps it ahead
// of the clock. An underrun (the device asked for more than there was) and a
// frame dropped to keep the delay from growing are counted.
#include <cstdint>
#include <memory>

namespace zv {
class Gf1;
}

namespace zv::host {

struct SoundDeviceStats {
  std::int64_t underruns = 0;      // callbacks that found too few frames
  std::int64_t droppedFrames = 0;  // frames skipped to keep the delay bounded
};

class SoundDevice {
 public:
  // Opens the default audio device (SDL_AUDIODRIVER chooses the driver, e.g.
  // "disk" for a run without sound hardware); throws std::runtime_error with
  // SDL's reason when there is none, or the loader's when SDL2 cannot be
  // loaded.
  explicit SoundDevice(Gf1& card);
  ~SoundDevice();  // stops the device
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  void start();
  void stop();
  SoundDeviceStats stats() const;
  int deviceRate() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::host
