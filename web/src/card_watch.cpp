/*
 * Takes each voice's own sound and registers out of the emulated card and hands them to the page
 * through the bridge calls. The synth keeps voice sound from the constructor until the destructor,
 * so a CardWatch must not outlive its Pc. sendScopes drains that sound, sendVoices takes a
 * snapshot of the registers, and sendPlaces works from a song's report alone.
 */
#include "card_watch.h"

#include <algorithm>
#include <mutex>

#include "page_bridge.h"
#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"

namespace zv::web {
namespace {

// A voice's sound kept between two sends at most: a step of the run is 10 ms
// of machine time, a few hundred frames.
constexpr std::size_t kCaptureFrames = 8192;
constexpr std::uint8_t kWideData = 0x04;

// A 16-bit voice's address counts samples within its 256 KB bank.
std::uint32_t byteRead(const Gf1Voice& v) {
  const std::uint32_t a = Gf1Voice::byteAddress(v.current);
  // Keeps the two bank bits and doubles the offset below them: 0x41000 becomes 0x40000 | 0x2000 =
  // 0x42000. Without the wide-data bit the address counts bytes already.
  return (v.control & kWideData) ? (a & 0xC0000) | ((a & 0x1FFFF) << 1) : a;
}

}  // namespace

CardWatch::CardWatch(Pc& pc, int channels) : pc_(pc), channels_(std::clamp(channels, 0, Gf1::kVoices)) {
  pc_.gf1.synth().setVoiceCapture(kCaptureFrames);
}

CardWatch::~CardWatch() { pc_.gf1.synth().setVoiceCapture(0); }

void CardWatch::sendScopes() {
  frames_.clear();
  const std::size_t each = pc_.gf1.synth().takeVoiceCapture(frames_);
  if (each > 0 && channels_ > 0) pageScopes(frames_.data(), static_cast<int>(each), channels_);
}

void CardWatch::sendVoices(std::uint32_t mutedChannels) {
  fields_.assign(static_cast<std::size_t>(Gf1::kVoices) * kVoiceFields, 0);
  int active = 0;
  std::int64_t rate = 0;
  {
    std::lock_guard lock(pc_.machine.deviceLock());
    active = pc_.gf1.activeVoices();
    rate = pc_.gf1.outputRateMilliHz();
    for (int n = 0; n < Gf1::kVoices; ++n) {
      const Gf1Voice& v = pc_.gf1.voice(n);
      std::int32_t* f = fields_.data() + static_cast<std::ptrdiff_t>(n) * kVoiceFields;
      f[kReadingAt] = static_cast<std::int32_t>(byteRead(v));
      f[kFrequency] = v.frequency;
      f[kVolume] = v.volume >> 4;
      f[kControl] = v.control;
      f[kPan] = v.pan;
    }
  }
  // The lock ends with the block above, so the page's script runs without holding up the device.
  pageVoices(fields_.data(), Gf1::kVoices, active, rate, mutedChannels);
}

void sendPlaces(const gf1play::SongReport& report) {
  bool first = true;
  for (std::size_t i = 0; i < report.instruments.size(); ++i) {
    const gf1play::InstrumentReport& instrument = report.instruments[i];
    for (std::size_t s = 0; s < instrument.samples.size(); ++s) {
      const gf1play::SampleReport& sample = instrument.samples[s];
      if (gf1play::foundNoRoom(sample)) continue;
      pagePlace(first, static_cast<int>(i), static_cast<int>(s), sample.name, sample.cardAddress,
                sample.sampleLength);
      first = false;
    }
  }
  // With no sample placed, one call with indices of -1 still marks the start of a new list.
  if (first) pagePlace(true, -1, -1, "", 0, 0);
}

}  // namespace zv::web
