#pragma once
// The front end without a window: the program runs in virtual time, as fast
// as the host allows, and every vertical retrace while the graphics mode is
// on is written out as the screen shows it: PNG files, a raw VGA dump, and/or
// a video. The card's sound goes into a WAV file and into the video's sound
// track, taken at every retrace (the voice engine's ring holds seconds, a
// retrace comes every 14 ms). Each file comes into place when finish() has
// completed it (output_file.h); a run that ends without finish(), or whose
// output failed, leaves the files as they were (the frames written by then
// aside, each of them whole).
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host/key_script.h"
#include "platform/host/output_file.h"
#include "platform/host/scan_lines.h"
#include "platform/host/video_recorder.h"
#include "platform/host/wav_recorder.h"
#include "platform/pc.h"

namespace zv::host {

struct HeadlessOptions {
  std::string framesDirectory;  // a PNG per retrace, frame-000001.png on
  std::string dumpPath;         // 64,769 bytes per retrace (frame, DAC, CRTC 09h)
  std::string recordPath;       // MP4 through ffmpeg, started at the first frame
  std::string ffmpeg;           // the program to record with
  std::string wavPath;          // the card's sound from the start of the run
  SoundRate soundRate = SoundRate::Hz44100;
  std::vector<ScriptedKey> keys;
};

class Headless {
 public:
  // Opens the outputs; throws std::runtime_error naming what cannot be opened.
  Headless(Pc& pc, Console& console, HeadlessOptions options);
  ~Headless();
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  // Completes the outputs after the run; throws when one of them failed.
  void finish();
  std::int64_t framesWritten() const { return frames_; }

 private:
  void onMode(std::uint8_t mode);
  void onRetrace();
  void writeFrame(const VgaPicture& picture);
  void finishDump();
  void finishSound();
  void finishVideo();
  Key waitForKey();

  Pc& pc_;
  Console& console_;
  HeadlessOptions options_;
  KeyScriptPlayer script_;
  std::unique_ptr<OutputFile> dumpFile_;
  std::ofstream dump_;  // into dumpFile_
  std::unique_ptr<VideoRecorder> recorder_;
  // The sound: the WAV asked for, or else one of its own for the video.
  std::unique_ptr<WavRecorder> sound_;
  std::string soundPath_;
  bool soundIsOwn_ = false;
  Nanos firstPicture_ = 0;  // machine time of the video's first frame
  std::vector<std::uint8_t> rgb_;
  bool graphics_ = false;
  std::int64_t frames_ = 0;
  std::optional<std::string> error_;  // the first output failure, reported by finish()
};

// The key hooks of the text console: in text mode keys come from the console.
Bios::KeyHooks consoleKeyHooks(Pc& pc, Console& console, std::function<Key()> graphicsWait);

}  // namespace zv::host
