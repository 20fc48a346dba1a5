/*
 * Renders a module into a WAV image in slices the caller paces: start loads the song and sets up
 * image and playback, then repeated step calls advance virtual time until the song ends and the
 * bytes move into bytes_.
 */
#include "render_job.h"

#include <algorithm>

#include "player_front.h"
#include "player/player_entry.h"

namespace zv::web {
namespace {

namespace zp = zv::player;

// As gf1play's render: the image takes the card's frames once a second of music.
constexpr int kPumpEveryMs = 1000;

gf1play::Options renderOptions(const std::string& path) {
  gf1play::Options o;
  o.mode = gf1play::Mode::Render;
  o.file = path;
  return o;
}

}  // namespace

RenderJob::RenderJob(const std::string& path, host::SoundRate rate)
    : options_(renderOptions(path)), rate_(rate), pc_(songPcConfig(options_)), player_(pc_.machine, pc_.data) {}

// Playback goes before the song it plays is freed; a song that never loaded is not freed.
RenderJob::~RenderJob() {
  playback_.reset();
  if (loaded_) zp::FreeSong(player_);
}

std::string RenderJob::start() {
  if (std::string why = loadSongForPage(player_, options_); !why.empty()) return why;
  loaded_ = true;
  image_ = std::make_unique<host::WavImage>(pc_.gf1, rate_);
  playback_ = std::make_unique<gf1play::Playback>(pc_.machine, player_, options_);
  playback_->start();
  return {};
}

// musicMs becomes whole one-second pumps, at least one: 2500 gives 2, 300 still gives 1.
bool RenderJob::step(int musicMs) {
  if (done_ || !playback_) return done_;
  int left = std::max(1, musicMs / kPumpEveryMs);
  playback_->runInVirtualTime(kPumpEveryMs, [&] {
    image_->pump();
    return --left > 0;
  });
  if (!playback_->finished()) return false;
  playback_->stop();
  image_->finish();
  bytes_ = image_->release();
  image_.reset();
  playback_.reset();
  done_ = true;
  return true;
}

// done_ is asked first because the finished job has dropped its playback.
double RenderJob::progress() const {
  if (done_) return 1;
  return playback_ ? playback_->progress() : 0;
}

}  // namespace zv::web
