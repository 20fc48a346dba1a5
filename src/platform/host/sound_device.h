#pragma once
// The card's sound through the host's sound device (SDL2 audio) in real time:
// the device's callback copies the frames the machine's thread has made and
// resampled to the device's rate (sound_feed.h); it never touches the
// machine, waits or allocates.
#include <memory>

#include "platform/host/sound_feed.h"

namespace zv {
class Gf1;
class Machine;
}  // namespace zv

namespace zv::host {

class SoundDevice {
 public:
  // Opens the default audio device (SDL_AUDIODRIVER chooses the driver, e.g.
  // "disk" for a run without sound hardware); throws std::runtime_error with
  // SDL's reason when there is none, or the loader's when SDL2 cannot be
  // loaded.
  SoundDevice(Machine& machine, Gf1& card);
  ~SoundDevice();  // stops the device
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // From the card's next frame on, the device plays it. Called while the
  // program is not running, or on its thread; so is stop.
  void start();
  void stop();
  SoundDeviceStats stats() const;
  int deviceRate() const;
  // Host nanoseconds until the sound of the machine's present moment plays
  // (SoundFeed::soundDelay). On the program's thread.
  std::int64_t soundDelay() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::host
