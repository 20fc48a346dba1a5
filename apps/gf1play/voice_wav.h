#pragma once
// --render --voice: one card voice's own sound, before the card mixes the
// voices, into a WAV file at the card's output rate, as the run makes it.
// The file comes into place when finish() has completed it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/host/output_file.h"

namespace gf1play {

class VoiceWav {
 public:
  // The sound from the card's next sample on.
  VoiceWav(zv::Gf1& card, int voice, const std::string& path);
  ~VoiceWav();
  VoiceWav(const VoiceWav&) = delete;
  VoiceWav& operator=(const VoiceWav&) = delete;

  // Takes what the voice made up to the machine's clock; call it at least
  // every few seconds of music (what is kept between calls is bounded).
  void pump();
  // Writes the file; throws std::runtime_error naming it when it cannot be
  // written (it stays as it was then).
  void finish();

  int fileRate() const { return rate_; }
  std::int64_t framesWritten() const { return static_cast<std::int64_t>(samples_.size() / 2); }

 private:
  zv::Gf1& card_;
  int voice_;
  int rate_;
  zv::host::OutputFile file_;
  std::vector<std::int16_t> taken_;
  std::vector<std::int16_t> samples_;
};

}  // namespace gf1play
