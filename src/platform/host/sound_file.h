#pragma once
// The files a recording of the card's sound goes into, all 16-bit stereo:
// WAV (a 44-byte header, then the frames), headerless PCM for a pipe into
// another program, and FLAC or Ogg Vorbis through libsndfile, tagged with a
// title. A named file is written beside its target and comes into place only
// when finish() has completed it (output_file.h); "-" is the standard output,
// written as it goes.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zv::host {

enum class SoundFormat { Wav, Raw, Flac, Vorbis };

// The format a file's name asks for by its extension, in either case: .flac
// FLAC, .ogg or .oga Ogg Vorbis, any other name WAV.
SoundFormat soundFormatFor(const std::string& path);
// "WAV", "FLAC", ...: for messages.
const char* soundFormatName(SoundFormat format);

struct SoundFileSpec {
  std::string path;  // "-": the standard output (WAV or raw only)
  SoundFormat format = SoundFormat::Wav;
  std::string title;  // the FLAC and Ogg files' title tag; WAV and raw carry none
};

// "-" as a path: the standard output.
bool isStandardOutput(const std::string& path);

class SoundFile {
 public:
  // Opens the file for frames at rate; throws std::runtime_error naming the
  // file when it cannot.
  static std::unique_ptr<SoundFile> open(const SoundFileSpec& spec, int rate);
  // Without finish(), a named target stays as it was.
  virtual ~SoundFile() = default;

  // Appends interleaved stereo samples. Returns the message of a failure,
  // naming the file (empty when there is none); nothing more is written
  // after a failure.
  virtual std::string write(std::span<const std::int16_t> samples) = 0;
  // Completes the file holding frames frames and puts it in place. Returns
  // the message of a failure, the target staying as it was then.
  virtual std::string finish(std::int64_t frames) = 0;
  // The most frames the format holds (a WAV file's sizes are 32 bits).
  virtual std::optional<std::int64_t> maxFrames() const { return std::nullopt; }
};

}  // namespace zv::host
