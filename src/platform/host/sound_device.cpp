#include "platform/host/sound_device.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/host/sdl_audio.h"

namespace zv::host {

namespace {

constexpr int kWantedRate = 48'000;
// The device asks for 40 ms at a time: a whole number of milliseconds at
// both usual rates, which drivers that sleep a buffer's length (SDL's disk
// driver) keep to. Each callback wakes the device's thread and then the
// machine's (sound_feed.h): 25 wakes a second each, and with the ring's
// latency the sound of a moment plays 40 to 80 ms after it (80 to 120 ms on
// a loaded host).
constexpr int kCallsPerSecond = 25;

}  // namespace

struct SoundDevice::Impl {
  explicit Impl(const SdlAudio& s) : sdl(s) {}

  const SdlAudio& sdl;
  SDL_AudioDeviceID device = 0;
  std::size_t bufferFrames = 0;  // what a callback takes
  std::optional<SoundFeed> feed;
};

SoundDevice::SoundDevice(Machine& machine, Gf1& card) : impl_(std::make_unique<Impl>(loadSdlAudio())) {
  const SdlAudio& sdl = impl_->sdl;
  if (sdl.initSubSystem(SDL_INIT_AUDIO) != 0)
    throw std::runtime_error(std::string("no sound device: ") + sdl.getError());
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(kWantedRate / kCallsPerSecond);
  want.callback = [](void* self, Uint8* stream, int len) {
    static_cast<Impl*>(self)->feed->fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 4);
  };
  want.userdata = impl_.get();
  SDL_AudioSpec have{};
  // The device stays paused until start: the callback finds the feed made.
  impl_->device = sdl.openAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (impl_->device == 0) {
    std::string reason = sdl.getError();
    sdl.quitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error("no sound device: " + reason);
  }
  impl_->bufferFrames = have.samples;
  impl_->feed.emplace(machine, card, have.freq);
}

SoundDevice::~SoundDevice() {
  impl_->sdl.closeAudioDevice(impl_->device);
  impl_->sdl.quitSubSystem(SDL_INIT_AUDIO);
}

void SoundDevice::start() {
  impl_->feed->start();
  impl_->sdl.pauseAudioDevice(impl_->device, 0);
}

void SoundDevice::stop() {
  impl_->sdl.pauseAudioDevice(impl_->device, 1);
  impl_->feed->stop();
}

SoundDeviceStats SoundDevice::stats() const { return impl_->feed->stats(); }

int SoundDevice::deviceRate() const { return impl_->feed->deviceRate(); }

std::int64_t SoundDevice::soundDelay() const { return impl_->feed->soundDelay(impl_->bufferFrames); }

}  // namespace zv::host
