#pragma once
// Writes the card's sound into a WAV file (16-bit stereo PCM), or another of
// the sound files of sound_file.h, as a run in virtual time makes it: each
// pump() takes the frames the voice engine has produced up to the machine's
// clock and writes them, at the card's own rate
// or resampled to a fixed rate. The card's own rate follows its active voice
// count (617,400 / voices per second); the file's rate is fixed when it opens.
// The sound goes into a file of its own beside the target (output_file.h),
// which replaces the target only when finish() has completed it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/sound_file.h"
#include "platform/host/wav_image.h"
#include "platform/types.h"

namespace zv {
class Gf1;
}

namespace zv::host {

// "native", "44100" or "48000" set rate; anything else returns false and leaves it.
bool parseSoundRate(const std::string& text, SoundRate& rate);

class WavRecorder {
 public:
  // Opens path for writing; throws std::runtime_error naming the file when it cannot.
  WavRecorder(Gf1& card, const std::string& path, SoundRate rate);
  // The same into the file spec names, in its format.
  WavRecorder(Gf1& card, const SoundFileSpec& spec, SoundRate rate);
  ~WavRecorder();  // without finish(), path stays as it was
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  // The file leaves out the sound's first frames (at the file's rate), for a
  // render that starts later in the song: they are made and resampled as
  // the rest, so what follows is what a whole render has there. Call it
  // before the first pump().
  void leaveOut(std::int64_t frames);

  // Drains what the card has produced up to the machine's clock and writes it.
  // Call it often enough that the voice engine's ring never fills (it holds
  // a few seconds); a headless run calls it at every vertical retrace.
  void pump();
  // Drains the rest, flushes the resampler, completes the header and puts
  // the file at its path; throws std::runtime_error when the file could not
  // be written (path stays as it was then).
  void finish();

  int fileRate() const;                    // frames per second in the file
  std::int64_t framesWritten() const;      // frames in the file so far
  // Machine time of the file's first frame (where a video joining it starts
  // later, the sound is cut to match).
  Nanos startTime() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::host
