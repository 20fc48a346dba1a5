#pragma once
// The module the page holds rendered into a WAV file in memory, as
// gf1play --render writes it: on a PC of its own in virtual time, a stretch
// of music at a time, so the page stays live and can show the progress
// between the stretches. It needs no turns of the page's own, so it can run
// while another run waits for the page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gf1play/playback.h"
#include "gf1play/run_options.h"
#include "platform/host/wav_image.h"
#include "platform/pc.h"
#include "player/module_player.h"

namespace zv::web {

class RenderJob {
 public:
  RenderJob(const std::string& path, host::SoundRate rate);
  ~RenderJob();
  RenderJob(const RenderJob&) = delete;
  RenderJob& operator=(const RenderJob&) = delete;

  // Loads the module and starts the music; the reason it cannot, or empty.
  std::string start();
  // Renders up to musicMs more of the song; true once the song has ended
  // and the file is complete.
  bool step(int musicMs);
  // How far the render is, 0..1.
  double progress() const;
  // The complete file, once step has returned true.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  gf1play::Options options_;
  host::SoundRate rate_;
  Pc pc_;
  player::ModulePlayer player_;
  std::unique_ptr<host::WavImage> image_;
  std::unique_ptr<gf1play::Playback> playback_;
  std::vector<std::uint8_t> bytes_;
  bool loaded_ = false;
  bool done_ = false;
};

}  // namespace zv::web
