#include "platform/host/sound_device.h"

#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"
#include "platform/host/sdl_audio.h"

namespace zv::host {

namespace {

constexpr int kWantedRate = 48'000;
// The device asks for 20 ms at a time: a whole number of milliseconds at
// both usual rates, which drivers that sleep a buffer's length (SDL's disk
// driver) keep to.
constexpr int kCallsPerSecond = 50;
// What the device keeps in hand ahead of the card, against a program that
// moves the clock in steps (at its waits) and a host that is late.
constexpr int kLatencyMs = 80;
// More than this beyond the latency and the device jumps back to it.
constexpr int kExcessMs = 150;
// The pace follows the buffered amount by changing the resampling ratio, by
// at most this much: a device whose clock runs apart from the host's is
// followed without dropping anything.
constexpr double kMaxPace = 0.005;
// Pace per second of buffered excess, and how much of a new measurement the
// smoothed level takes per callback (about half a second of memory).
constexpr double kPaceGain = 0.2;
constexpr double kLevelWeight = 0.04;
// The variable-rate filter takes input up to this many times the output rate.
constexpr double kMaxRatio = 4.0;

}  // namespace

struct SoundDevice::Impl {
  Impl(Gf1& c, const SdlAudio& s) : card(c), sdl(s) {}

  Gf1& card;
  const SdlAudio& sdl;
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  std::size_t latency = 0;  // frames at the device's rate
  std::size_t excess = 0;
  soxr_t soxr = nullptr;
  std::int64_t inputMilliHz = 0;
  double pace = 1.0;
  double level = 0;   // smoothed frames in hand after a callback
  bool primed = false;

  std::vector<std::int16_t> drained;
  std::vector<std::int16_t> fifo;  // interleaved frames at the device's rate, oldest first
  std::size_t head = 0;            // frames of fifo already played

  std::atomic<std::int64_t> underruns{0};
  std::atomic<std::int64_t> dropped{0};

  std::size_t held() const { return fifo.size() / 2 - head; }
  void setRatio(std::size_t slew) {
    soxr_set_io_ratio(soxr, static_cast<double>(inputMilliHz) / 1000.0 / rate * pace, slew);
  }
  void resampleDrained(std::size_t frames, std::int64_t milliHz);
  void play(std::int16_t* out, std::size_t frames);
};

void SoundDevice::Impl::resampleDrained(std::size_t frames, std::int64_t milliHz) {
  // The card's rate follows its voice count: the filter's ratio moves with it.
  if (milliHz != inputMilliHz) {
    inputMilliHz = milliHz;
    setRatio(0);
  }
  const std::int16_t* next = drained.data();
  std::size_t left = frames;
  // Compact what has been played before the buffer grows.
  if (head > 0) {
    fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(2 * head));
    head = 0;
  }
  for (;;) {
    const std::size_t room = left * 2 + 256;
    const std::size_t at = fifo.size();
    fifo.resize(at + 2 * room);
    std::size_t used = 0;
    std::size_t made = 0;
    soxr_process(soxr, next, left, &used, fifo.data() + at, room, &made);
    fifo.resize(at + 2 * made);
    next += 2 * used;
    left -= used;
    if (left == 0 && made < room) break;
  }
}

void SoundDevice::Impl::play(std::int16_t* out, std::size_t frames) {
  drained.clear();
  const std::int64_t milliHz = card.synth().drain(drained);
  const std::size_t got = drained.size() / 2;
  resampleDrained(got, milliHz);

  std::size_t from = 0;
  if (!primed && held() >= latency) primed = true;
  if (primed) {
    from = std::min(held(), frames);
    std::memcpy(out, fifo.data() + 2 * head, from * 4);
    head += from;
    if (from < frames) {
      // Short while the clock moves: the machine is late. A clock that
      // stands (a program that has ended or waits on the console) is idle.
      if (got > 0) ++underruns;
      primed = false;
    }
  }
  std::memset(out + 2 * from, 0, (frames - from) * 4);

  if (held() > latency + excess) {
    const std::size_t drop = held() - latency;
    head += drop;
    dropped += static_cast<std::int64_t>(drop);
    level = static_cast<double>(latency);
  }
  if (!primed) return;
  level += kLevelWeight * (static_cast<double>(held()) - level);
  const double ahead = (level - static_cast<double>(latency)) / rate;  // seconds
  const double wanted = 1.0 + std::clamp(ahead * kPaceGain, -kMaxPace, kMaxPace);
  if (std::abs(wanted - pace) > 1e-5) {
    pace = wanted;
    setRatio(frames);
  }
}

SoundDevice::SoundDevice(Gf1& card) : impl_(std::make_unique<Impl>(card, loadSdlAudio())) {
  const SdlAudio& sdl = impl_->sdl;
  if (sdl.initSubSystem(SDL_INIT_AUDIO) != 0)
    throw std::runtime_error(std::string("no sound device: ") + sdl.getError());
  SDL_AudioSpec want{};
  want.freq = kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(kWantedRate / kCallsPerSecond);
  want.callback = [](void* self, Uint8* stream, int len) {
    static_cast<Impl*>(self)->play(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 4);
  };
  want.userdata = impl_.get();
  SDL_AudioSpec have{};
  impl_->device = sdl.openAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (impl_->device == 0) {
    std::string reason = sdl.getError();
    sdl.quitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error("no sound device: " + reason);
  }
  Impl& d = *impl_;
  d.rate = have.freq;
  d.latency = static_cast<std::size_t>(d.rate) * kLatencyMs / 1000;
  d.excess = static_cast<std::size_t>(d.rate) * kExcessMs / 1000;
  d.level = static_cast<double>(d.latency);
  // Silence stays silence: no dither.
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  d.soxr = soxr_create(kMaxRatio, 1, 2, &error, &io, &quality, &runtime);
  if (error || !d.soxr) {
    sdl.closeAudioDevice(d.device);
    sdl.quitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error(std::string("cannot start the resampler: ") + (error ? error : "no reason given"));
  }
  d.inputMilliHz = card.outputRateMilliHz();
  d.setRatio(0);
}

SoundDevice::~SoundDevice() {
  impl_->sdl.closeAudioDevice(impl_->device);
  impl_->sdl.quitSubSystem(SDL_INIT_AUDIO);
  soxr_delete(impl_->soxr);
}

void SoundDevice::start() {
  // What the card made before the device starts is not for it.
  impl_->sdl.lockAudioDevice(impl_->device);
  impl_->drained.clear();
  impl_->card.synth().drain(impl_->drained);
  impl_->drained.clear();
  impl_->sdl.unlockAudioDevice(impl_->device);
  impl_->sdl.pauseAudioDevice(impl_->device, 0);
}

void SoundDevice::stop() { impl_->sdl.pauseAudioDevice(impl_->device, 1); }

SoundDeviceStats SoundDevice::stats() const { return {impl_->underruns.load(), impl_->dropped.load()}; }

int SoundDevice::deviceRate() const { return impl_->rate; }

}  // namespace zv::host
