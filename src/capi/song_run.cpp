#include "capi/song_run.h"

#include <algorithm>
#include <filesystem>

#include "gf1play/song_load.h"
#include "platform/host/wav_image.h"

namespace gf1play::capi {
namespace {

// The name DOS finds a module given as bytes under.
constexpr const char* kMemoryName = "MODULE";
// The longest stretch of machine time between two drains of the card: the
// voice engine's ring holds a few seconds.
constexpr int kMaxPumpMs = 1000;
// The most frames made ahead at once: a render asking for more takes them
// in turns, so the frames waiting stay a few hundred KB.
constexpr std::size_t kMaxAhead = 1 << 16;
// The least made ahead, in parts of a second: the voice engine mixes in
// blocks of 1024 frames (23 ms at 44.1 kHz), and a drain for every few
// frames a caller asks for would cut them short and cost more than the mixing.
constexpr int kMinAheadPerSecond = 50;

zv::PcConfig pcConfig(const Options& o, const ModuleSource& source, const std::string& ultrasnd) {
  zv::PcConfig c = pcConfigFor(o, zv::TimeMode::Virtual);
  std::string entry = "ULTRASND=";
  entry.append(ultrasnd);
  c.environment = std::vector<std::string>{entry};
  if (source.bytes) c.memoryFiles[kMemoryName] = source.bytes;
  return c;
}

}  // namespace

SongRun::SongRun(const Options& options, const ModuleSource& source, const std::string& ultrasnd, int outputRate,
                 RunHooks hooks)
    : options_(options), source_(source), requestedRate_(outputRate), hooks_(std::move(hooks)),
      pc_(pcConfig(options_, source_, ultrasnd)), player_(pc_.machine, pc_.data) {}

void SongRun::watchPorts(bool on) {
  pc_.machine.portBus().setRecorder(on && hooks_.onPort ? hooks_.onPort : nullptr);
}

SongRun::~SongRun() {
  playback_.reset();
  pc_.machine.portBus().setRecorder(nullptr);
}

std::uint16_t SongRun::load() {
  configureCard(player_);
  if (player_.card.cardPort == 0 && hooks_.onLog) {
    hooks_.onLog("the card setting names no card (its value is empty, or its port is not one of 210 to 260): the "
                 "samples are placed but sent nowhere");
  }
  const std::string name =
      source_.bytes ? std::string(kMemoryName) : std::filesystem::path(options_.file).filename().string();
  return loadSong(player_, options_, name);
}

void SongRun::start(bool sound) {
  sound_ = sound;
  if (sound_) {
    // As a WAV recording starts: at the card's next frame, before the music.
    stream_.emplace(pc_.gf1);
    resampler_.emplace(requestedRate_ != 0
                           ? requestedRate_
                           : zv::host::wavFileRate(zv::host::SoundRate::Native, stream_->startRateMilliHz()));
  }
  playback_.emplace(pc_.machine, player_, options_);
  playback_->onRow = [this](const RowTick& tick) {
    lastRow_ = tick;
    if (hooks_.onRow) hooks_.onRow(tick);
  };
  playback_->start();
}

void SongRun::pump() {
  stream_->take(in_, runs_);
  resampler_->processRuns(in_, runs_, fifo_);
}

void SongRun::finish() {
  playback_->stop();
  if (!playback_->songEnded() && hooks_.onLog) {
    hooks_.onLog("the run stops at " + std::to_string(options_.capSeconds) + " s (the \"seconds\" cap), before the "
                 "song's end");
  }
  if (sound_) {
    pump();
    resampler_->flush(fifo_);
  }
  drained_ = true;
}

void SongRun::fill(std::size_t wanted) {
  if (!playback_->finished()) {
    // Drains as often as the frames asked for take to make, so a small
    // buffer gets its frames without the machine running far ahead.
    const std::int64_t ms = static_cast<std::int64_t>(wanted) * 1000 / std::max(1, outputRate()) + 1;
    const int everyMs = static_cast<int>(std::clamp<std::int64_t>(ms, 1, kMaxPumpMs));
    playback_->runInVirtualTime(everyMs, [&] {
      pump();
      return pending() < wanted;
    });
  }
  if (playback_->finished()) finish();
}

std::size_t SongRun::render(std::int16_t* out, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames) {
    if (pending() == 0) {
      fifo_.clear();
      fifoHead_ = 0;
      if (drained_) break;
      const auto least = static_cast<std::size_t>(std::max(1, outputRate() / kMinAheadPerSecond));
      fill(std::clamp(frames - done, least, kMaxAhead));
      continue;
    }
    const std::size_t n = std::min(pending(), frames - done);
    std::copy_n(fifo_.begin() + static_cast<std::ptrdiff_t>(2 * fifoHead_), 2 * n, out + 2 * done);
    fifoHead_ += n;
    done += n;
  }
  framesOut_ += static_cast<std::int64_t>(done);
  return done;
}

void SongRun::restartSound() {
  fifo_.clear();
  fifoHead_ = 0;
  framesOut_ = 0;
  if (!sound_) return;
  const int rate = resampler_->outputRate();
  stream_.emplace(pc_.gf1);
  resampler_.emplace(rate);
}

void SongRun::skipUntil(zv::Nanos t) {
  if (!drained_) {
    // Nothing heard: what the card makes meanwhile stays in its ring, whose
    // oldest frames go as it fills, and the sound starts afresh after.
    playback_->skipTo(t - playback_->startTime());
    if (playback_->finished()) {
      playback_->stop();
      drained_ = true;
    }
  }
  restartSound();
}

void SongRun::seekOrder(std::uint16_t order, std::uint16_t row) {
  apply(Command{CommandKind::Order, order});
  lastRow_.reset();
  if (row > 0 && !drained_) {
    bool inOrder = false;
    playback_->runInVirtualTime(1, [&] {
      if (!lastRow_) return true;
      if (lastRow_->order == order && lastRow_->row < row) {
        inOrder = true;
        return true;
      }
      // At the row, or past the order's end.
      return !inOrder && lastRow_->order != order;
    });
    if (playback_->finished()) {
      playback_->stop();
      drained_ = true;
    }
  }
  restartSound();
}

zv::Nanos SongRun::playToEnd(bool& ended) {
  playback_->runInVirtualTime(kMaxPumpMs, [] { return true; });
  playback_->stop();
  drained_ = true;
  ended = playback_->songEnded();
  return playback_->endTime() - playback_->startTime();
}

void SongRun::apply(const Command& c) { playback_->apply(c); }

double SongRun::seconds() const {
  return static_cast<double>(pc_.machine.now() - playback_->startTime()) / static_cast<double>(zv::kNanosPerSecond);
}

}  // namespace gf1play::capi
