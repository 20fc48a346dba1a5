/*
 * Streams raw RGB pictures through a pipe to an ffmpeg process, which encodes them into a file
 * beside the target. The constructor starts that process, frame() feeds it, and one of the two
 * finish() calls closes the pipe, waits for ffmpeg and puts the result in place, the longer one
 * after a second ffmpeg run has added sound. pipe_ and pid_ hold the state: both are -1 once the
 * recording has ended, however it ended, and frame() and finish() then throw. Destruction without
 * finish() ends the process but commits nothing.
 */
#include "platform/host/video_recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/host/output_file.h"
#include "platform/host/scan_lines.h"

extern char** environ;

namespace zv::host {

namespace {
// The display's 70.086 pictures a second.
constexpr const char* kFrameRateText = "70086/1000";
// Must stay equal to kFrameRateText, since the sound is cut to a length computed from this while
// ffmpeg times the pictures by the text.
constexpr double kFramesPerSecond = 70.086;
}  // namespace

// Tries each PATH entry in order and takes the first regular file that may be executed. An empty
// entry means the current directory: "/usr/bin::/opt" tries /usr/bin/ffmpeg, ./ffmpeg, then
// /opt/ffmpeg.
std::optional<std::string> findFfmpeg() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string dirs(path);
  std::size_t start = 0;
  for (;;) {
    auto colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/ffmpeg";
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

namespace {

// Runs ffmpeg with args to its end; its output goes to standard error.
bool runFfmpeg(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which must stay unchanged until the spawn has
  // returned.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // ffmpeg reads key commands from its standard input, so it gets an empty one instead of the
  // program's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

VideoRecorder::VideoRecorder(const std::string& ffmpeg, const std::string& path)
    : ffmpeg_(ffmpeg),
      path_(path),
      // The extension stays last: ffmpeg picks the container by it.
      video_(std::make_unique<OutputFile>(path, std::filesystem::path(path).extension().string())) {
  // 320x400 scan lines are doubled across to 640x400 so that every pixel keeps
  // its own colour through the 4:2:0 chroma; a sample aspect of 5:6 shows the
  // 640x400 at 4:3.
  std::vector<std::string> args = {ffmpeg,       "-hide_banner", "-loglevel",   "error",   "-y",
                                   "-f",         "rawvideo",     "-pixel_format", "rgb24", "-video_size",
                                   "320x400",    "-framerate",   kFrameRateText,  "-i",      "pipe:0",
                                   "-vf",        "scale=640:400:flags=neighbor,setsar=5/6",
                                   "-c:v",       "libx264",      "-preset",     "superfast", "-crf",
                                   "18",         "-pix_fmt",     "yuv420p",     "-movflags", "+faststart",
                                   video_->path()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A pipe whose reader has gone must give an error here, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  // Close-on-exec keeps the write end out of ffmpeg, which would otherwise hold its own input open
  // and never see it end. The copy made onto descriptor 0 stays open across the exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot start ffmpeg: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  // ffmpeg's own output must not mix with the program's on standard output.
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  int rc = posix_spawn(&pid_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the read end held by ffmpeg alone, a write fails once ffmpeg has gone, instead of
  // blocking on a full pipe.
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + ffmpeg + ": " + std::strerror(rc));
  }
  pipe_ = fds[1];
}

VideoRecorder::~VideoRecorder() { stop(); }

// Raw video carries no marks between pictures, so a wrong size would shift every later one. The
// pipe may take only part of a picture at a time, and a write blocks while ffmpeg is behind.
void VideoRecorder::frame(std::span<const std::uint8_t> rgb) {
  if (pipe_ < 0) throw std::runtime_error("the recording of " + path_ + " has ended");
  if (rgb.size() != kScanRgbBytes) throw std::invalid_argument("a video frame is 320x400 RGB");
  const std::uint8_t* p = rgb.data();
  std::size_t left = rgb.size();
  while (left) {
    ssize_t n = ::write(pipe_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      stop();
      throw std::runtime_error("ffmpeg stopped taking frames for " + path_);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ++frames_;
}

void VideoRecorder::finish() {
  endStream();
  video_->commit();
}

// The pipe closes before the wait, because ffmpeg finishes its file only at the end of its input;
// the other way round, both would wait forever. pid_ is cleared before the status check, so that
// stop() does not wait again after a throw.
void VideoRecorder::endStream() {
  if (pid_ < 0) throw std::runtime_error("the recording of " + path_ + " has ended");
  close(pipe_);
  pipe_ = -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg could not write " + path_);
}

void VideoRecorder::finish(const std::string& wavPath, double startSeconds) {
  endStream();
  // The video with its sound is a second file beside the target, and the
  // one that comes into place.
  OutputFile muxed(path_, std::filesystem::path(path_).extension().string());
  char trim[96];
  // The sound starts startSeconds into the WAV and lasts as long as the pictures: 7009 frames from
  // 1.5 give start=1.500000 and duration=100.005707. asetpts then moves its first sample to time
  // zero, where the pictures begin.
  std::snprintf(trim, sizeof trim, "atrim=start=%.6f:duration=%.6f,asetpts=PTS-STARTPTS", std::max(0.0, startSeconds),
                static_cast<double>(frames_) / kFramesPerSecond);
  const bool ok = runFfmpeg({ffmpeg_, "-hide_banner", "-loglevel", "error", "-y", "-i", video_->path(), "-i",
                             wavPath, "-map", "0:v:0", "-map", "1:a:0", "-filter:a", trim, "-c:v", "copy", "-c:a",
                             "aac", "-b:a", "192k", "-ar", "48000", "-movflags", "+faststart", muxed.path()});
  if (!ok) throw std::runtime_error("ffmpeg could not add the sound to " + path_);
  muxed.commit();
  video_->discard();
}

// Can run repeatedly, and after finish() does nothing, as both members are then -1.
void VideoRecorder::stop() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (pid_ > 0) {
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace zv::host
