#pragma once
// Records the picture as a video through the ffmpeg program: scan-line frames
// (320x400 RGB) go down a pipe at the display's 70.086 frames a second and
// come out as H.264 in an MP4 file, shown at 4:3.
//
// The sound track joins the video when the recording ends: the video is
// encoded alone, and finish() muxes a WAV written beside it in as AAC, cut to
// the video's own span. The file comes into place only when finish() has
// completed it (output_file.h); until then the target stays as it was.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zv::host {

class OutputFile;

// The ffmpeg program on the PATH, if there is one.
std::optional<std::string> findFfmpeg();

class VideoRecorder {
 public:
  // Starts ffmpeg writing path; throws std::runtime_error when it cannot.
  VideoRecorder(const std::string& ffmpeg, const std::string& path);
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // One frame of kScanRgbBytes; throws when ffmpeg has stopped taking them.
  void frame(std::span<const std::uint8_t> rgb);
  // Ends the stream and waits for ffmpeg; throws when the file did not come out.
  void finish();
  // The same, then muxes the sound of wavPath in, from startSeconds into the
  // WAV on (the moment of the first frame) and as long as the video.
  void finish(const std::string& wavPath, double startSeconds);
  std::int64_t frames() const { return frames_; }

 private:
  // Ends the stream and waits for ffmpeg; throws when the video did not come out.
  void endStream();
  void stop();

  std::string ffmpeg_;
  std::string path_;
  std::unique_ptr<OutputFile> video_;  // what ffmpeg writes
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::int64_t frames_ = 0;
};

}  // namespace zv::host
