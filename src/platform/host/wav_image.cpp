/*
 * Builds a WAV file as bytes in memory, header first and samples behind it. Each pump passes the
 * card's frames, with the runs telling their rates, through the resampler and appends what comes
 * out. The header is written twice: at the start to hold its place, and in finish() once the
 * length is known.
 */
#include "platform/host/wav_image.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace zv::host {
namespace {

// Shifts instead of a copy give little-endian bytes on every host.
void put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
  put16(at, static_cast<std::uint16_t>(v));
  put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}
void putTag(std::uint8_t* at, const char* tag) { std::memcpy(at, tag, 4); }

}  // namespace

int wavFileRate(SoundRate rate, std::int64_t cardMilliHz) {
  switch (rate) {
    case SoundRate::Hz44100:
      return 44'100;
    case SoundRate::Hz48000:
      return 48'000;
    case SoundRate::Native:
      break;
  }
  // Rounds to the nearest whole hertz: 32,494,737 gives 32,495.
  return static_cast<int>((cardMilliHz + 500) / 1000);
}

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(int rate, std::uint32_t dataBytes) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  std::uint8_t* b = h.data();
  putTag(b, "RIFF");
  // The RIFF size leaves out the tag and itself, 8 bytes: 36 for a file without samples.
  put32(b + 4, dataBytes + kWavHeaderBytes - 8);
  putTag(b + 8, "WAVE");
  putTag(b + 12, "fmt ");
  put32(b + 16, 16);
  put16(b + 20, 1);  // PCM
  put16(b + 22, 2);
  put32(b + 24, static_cast<std::uint32_t>(rate));
  put32(b + 28, static_cast<std::uint32_t>(rate) * kWavFrameBytes);
  put16(b + 32, kWavFrameBytes);
  put16(b + 34, 16);
  putTag(b + 36, "data");
  put32(b + 40, dataBytes);
  return h;
}

void appendWavSamples(std::vector<std::uint8_t>& bytes, const std::vector<std::int16_t>& samples) {
  const std::size_t at = bytes.size();
  bytes.resize(at + 2 * samples.size());
  if constexpr (std::endian::native == std::endian::little) {
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (!samples.empty()) std::memcpy(bytes.data() + at, samples.data(), 2 * samples.size());
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes[at + 2 * i], static_cast<std::uint16_t>(samples[i]));
  }
}

WavImage::WavImage(Gf1& card, SoundRate rate)
    : stream_(card), resampler_(wavFileRate(rate, stream_.startRateMilliHz())) {
  const auto h = wavHeader(fileRate(), 0);
  bytes_.assign(h.begin(), h.end());
}

void WavImage::append(const std::vector<std::int16_t>& samples) {
  // Counted before anything is appended, so a throw leaves the image as it was.
  const auto dataBytes = static_cast<std::int64_t>(bytes_.size() - kWavHeaderBytes + 2 * samples.size());
  if (dataBytes > kMaxWavDataBytes) throw std::runtime_error("the sound is too long for a WAV file");
  appendWavSamples(bytes_, samples);
}

void WavImage::pump() {
  stream_.take(in_, runs_);
  out_.clear();
  resampler_.processRuns(in_, runs_, out_);
  append(out_);
}

const std::vector<std::uint8_t>& WavImage::finish() {
  pump();
  out_.clear();
  // Comes after the last pump, as the resampler must have had all its input before it gives up its
  // tail.
  resampler_.flush(out_);
  append(out_);
  // The cast loses nothing: append() keeps the data within 32 bits.
  const auto h = wavHeader(fileRate(), static_cast<std::uint32_t>(bytes_.size() - kWavHeaderBytes));
  std::memcpy(bytes_.data(), h.data(), h.size());
  return bytes_;
}

}  // namespace zv::host
