#pragma once
// The WAV file's layout (a 44-byte header before 16-bit stereo PCM), and the
// card's sound recorded into such a file in memory, for a host with no files
// to write (the page hands the bytes to the browser as a download). The bytes
// are the ones WavRecorder writes for the same run and rate.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/resampler.h"

namespace zv {
class Gf1;
}

namespace zv::host {

constexpr std::uint32_t kWavHeaderBytes = 44;
constexpr std::uint32_t kWavFrameBytes = 4;  // 16-bit stereo
// The RIFF sizes are 32 bits: the data may take what is left of 4 GiB after
// the header (about six hours at 44.1 kHz).
constexpr std::int64_t kMaxWavDataBytes = 0xFFFF'FFFFLL - (kWavHeaderBytes - 8);

// The rate of a written sound file.
enum class SoundRate {
  Native,   // the card's own output rate when the file opens
  Hz44100,  // resampled
  Hz48000,
};

// The file's frames per second for a card running at cardMilliHz.
int wavFileRate(SoundRate rate, std::int64_t cardMilliHz);

std::array<std::uint8_t, kWavHeaderBytes> wavHeader(int rate, std::uint32_t dataBytes);
// Appends the samples as the file holds them: little-endian.
void appendWavSamples(std::vector<std::uint8_t>& bytes, const std::vector<std::int16_t>& samples);

class WavImage {
 public:
  // The image starts at the card's next frame.
  WavImage(Gf1& card, SoundRate rate);

  // Takes what the card has made up to the machine's clock.
  void pump();
  // Takes the rest, flushes the resampler and completes the header. Throws
  // std::runtime_error when the sound is too long for a WAV file.
  const std::vector<std::uint8_t>& finish();

  // Frames in the image (0 once released).
  std::int64_t framesWritten() const {
    if (bytes_.size() < kWavHeaderBytes) return 0;
    return static_cast<std::int64_t>(bytes_.size() - kWavHeaderBytes) / kWavFrameBytes;
  }
  int fileRate() const { return resampler_.outputRate(); }
  // Gives the bytes up (the image is empty afterwards).
  std::vector<std::uint8_t> release() { return std::move(bytes_); }

 private:
  void append(const std::vector<std::int16_t>& samples);

  CardStream stream_;
  Resampler resampler_;
  std::vector<std::int16_t> in_;
  std::vector<CardRun> runs_;
  std::vector<std::int16_t> out_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zv::host
