#include "platform/host/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"

namespace zv::host {

// --- CardStream

CardStream::CardStream(Gf1& card) : card_(card) {
  Gf1Synth& synth = card_.synth();
  synth.drain(drained_);
  drained_.clear();
  startTime_ = lastTime_ = synth.nextFrameTime();
  lastRendered_ = synth.framesRendered();
  lastDropped_ = synth.framesDropped();
  startVoices_ = lastVoices_ = card_.activeVoices();
}

std::int64_t CardStream::startRateMilliHz() const { return Gf1::kMasterRate * 1000 / startVoices_; }

void CardStream::take(std::vector<std::int16_t>& frames, std::vector<CardRun>& runs) {
  Gf1Synth& synth = card_.synth();
  drained_.clear();
  synth.drain(drained_);
  const Nanos time = synth.nextFrameTime();
  const std::int64_t rendered = synth.framesRendered() - lastRendered_;
  const std::int64_t lost = synth.framesDropped() - lastDropped_;
  const int voices = card_.activeVoices();

  // The ring drops its oldest frames: they stand at the front, as silence.
  frames.assign(static_cast<std::size_t>(2 * lost), 0);
  frames.insert(frames.end(), drained_.begin(), drained_.end());
  const auto total = static_cast<std::int64_t>(frames.size() / 2);

  runs.clear();
  std::int64_t before = 0;  // frames at the old rate
  if (voices != lastVoices_) {
    // before x v0 + after x v1 frame periods of 1 / 617,400 s fill the time
    // from the last take to now: solve for before.
    const long double periods = static_cast<long double>(time - lastTime_) * Gf1::kMasterRate / kNanosPerSecond;
    const long double solved = (static_cast<long double>(rendered) * voices - periods) / (voices - lastVoices_);
    before = std::clamp<std::int64_t>(std::llround(solved), 0, total);
  }
  if (before > 0) runs.push_back({Gf1::kMasterRate * 1000 / lastVoices_, static_cast<std::size_t>(before)});
  if (total > before) runs.push_back({Gf1::kMasterRate * 1000 / voices, static_cast<std::size_t>(total - before)});

  lastTime_ = time;
  lastRendered_ += rendered;
  lastDropped_ += lost;
  lastVoices_ = voices;
}

// --- Resampler

Resampler::Resampler(int outputRate) : outputRate_(outputRate) {
  if (outputRate <= 0) throw std::invalid_argument("an output rate is a positive number of frames per second");
}

Resampler::~Resampler() {
  if (soxr_) soxr_delete(soxr_);
}

void Resampler::open(std::int64_t inputMilliHz) {
  inputMilliHz_ = inputMilliHz;
  framesIn_ = framesOut_ = 0;
  if (inputMilliHz == std::int64_t{outputRate_} * 1000) return;
  // Dither would draw on a generator seeded from the time of day: without
  // it, and on one thread, a run gives the same bytes every time.
  soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  ioSpec.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(static_cast<double>(inputMilliHz) / 1000.0, outputRate_, 2, &error, &ioSpec, &quality,
                      &runtime);
  if (error || !soxr_) {
    soxr_ = nullptr;
    throw std::runtime_error(std::string("cannot start the resampler: ") + (error ? error : "no reason given"));
  }
}

void Resampler::process(std::int64_t inputMilliHz, std::span<const std::int16_t> in,
                        std::vector<std::int16_t>& out) {
  if (inputMilliHz <= 0) throw std::invalid_argument("an input rate is positive");
  if (inputMilliHz != inputMilliHz_) {
    flush(out);
    open(inputMilliHz);
  }
  const std::size_t frames = in.size() / 2;
  if (!soxr_) {
    out.insert(out.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    return;
  }
  // Room for what these frames are due to give, plus the filter's own slack.
  framesIn_ += static_cast<std::int64_t>(frames);
  const long double due = static_cast<long double>(framesIn_) * outputRate_ * 1000 / inputMilliHz_;
  const auto room = static_cast<std::size_t>(std::max<long double>(0, due - framesOut_)) + 64;
  const std::int16_t* next = in.data();
  std::size_t left = frames;
  do {
    const std::size_t at = out.size();
    out.resize(at + 2 * room);
    std::size_t used = 0;
    std::size_t made = 0;
    if (soxr_error_t e = soxr_process(soxr_, next, left, &used, out.data() + at, room, &made))
      throw std::runtime_error(std::string("the resampler failed: ") + e);
    out.resize(at + 2 * made);
    framesOut_ += static_cast<std::int64_t>(made);
    next += 2 * used;
    left -= used;
    if (made < room && left == 0) break;
  } while (true);
}

void Resampler::flush(std::vector<std::int16_t>& out) {
  if (soxr_) {
    constexpr std::size_t kRoom = 4096;
    for (;;) {
      const std::size_t at = out.size();
      out.resize(at + 2 * kRoom);
      std::size_t made = 0;
      if (soxr_error_t e = soxr_process(soxr_, nullptr, 0, nullptr, out.data() + at, kRoom, &made))
        throw std::runtime_error(std::string("the resampler failed: ") + e);
      out.resize(at + 2 * made);
      if (made == 0) break;
    }
    soxr_delete(soxr_);
    soxr_ = nullptr;
  }
  inputMilliHz_ = 0;
  framesIn_ = framesOut_ = 0;
}

}  // namespace zv::host
