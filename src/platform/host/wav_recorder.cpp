#include "platform/host/wav_recorder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"
#include "platform/host/resampler.h"
#include "platform/host/sound_file.h"
#include "platform/host/wav_image.h"

namespace zv::host {

bool parseSoundRate(const std::string& text, SoundRate& rate) {
  if (text == "native") {
    rate = SoundRate::Native;
  } else if (text == "44100") {
    rate = SoundRate::Hz44100;
  } else if (text == "48000") {
    rate = SoundRate::Hz48000;
  } else {
    return false;
  }
  return true;
}

// The card's frames go to the file through a worker thread: the program's
// thread drains the card and hands the frames over in batches; the worker
// resamples and writes them, in the order they came. It touches nothing but
// the batches, the resampler and the file.
//
// When the recorder turns the voice engine's mix thread on, that thread is
// the worker: each pump marks where the card stands and leaves the drain to
// the side that mixes (Gf1Synth::afterMix), which takes the frames up to the
// mark once they are mixed and resamples and writes the full batches. The
// program's thread then never waits for the mix, and the batches, the
// resampler and the file are the mixing side's until a settle.
struct WavRecorder::Impl {
  // Card frames gathered before a hand-over (about half a second): few
  // enough hand-overs that their cost does not count.
  static constexpr std::size_t kBatchFrames = 8192;
  // Batches waiting at most; a program faster than the worker waits for it.
  static constexpr std::size_t kMaxWaiting = 8;

  struct Batch {
    std::vector<std::int16_t> frames;  // interleaved stereo
    std::vector<CardRun> runs;
  };

  Impl(Gf1& card, const SoundFileSpec& spec, SoundRate rate)
      : synth(card.synth()), path(spec.path), stream(card), resampler(wavFileRate(rate, stream.startRateMilliHz())),
        file(SoundFile::open(spec, resampler.outputRate())), maxFrames(file->maxFrames()) {}

  Gf1Synth& synth;
  bool mixThreadOn = false;  // the recorder turned the voice engine's mix thread on
  std::string path;
  CardStream stream;
  Resampler resampler;
  std::unique_ptr<SoundFile> file;  // comes into place when finish() completes it
  std::optional<std::int64_t> maxFrames;
  bool closed = false;
  std::atomic<std::int64_t> frames{0};
  std::optional<std::string> error;  // the first failure; nothing is written after it
  std::int64_t leftOut = 0;          // frames still to leave out of the file (the worker's)

  // --- the program's side
  std::vector<std::int16_t> in;
  std::vector<CardRun> runs;
  Batch gathering;

  // --- shared, under mutex
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> waiting;
  std::vector<Batch> spare;  // emptied batches, their memory kept
  bool closing = false;
  std::thread worker;

  // --- the worker's side (and the program's once the worker has ended)
  std::vector<std::int16_t> out;

  void fail(const std::string& reason) {
    if (!error) error = "cannot write " + path + ": " + reason;
  }

  void write(const std::vector<std::int16_t>& samples) {
    if (error || samples.empty()) return;
    const std::int64_t count = static_cast<std::int64_t>(samples.size() / 2);
    const std::int64_t written = frames.load(std::memory_order_relaxed);
    if (maxFrames && written + count > *maxFrames) return fail("the sound is too long for a WAV file");
    if (std::string message = file->write(samples); !message.empty() && !error) error = std::move(message);
    if (error) return;
    frames.store(written + count, std::memory_order_relaxed);
  }

  // Takes what is still to be left out from the front of samples.
  void dropLeftOut(std::vector<std::int16_t>& samples) {
    if (leftOut == 0) return;
    const std::int64_t drop = std::min<std::int64_t>(leftOut, static_cast<std::int64_t>(samples.size() / 2));
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * drop));
    leftOut -= drop;
  }

  void resampleAndWrite(const Batch& batch) {
    out.clear();
    try {
      resampler.processRuns(batch.frames, batch.runs, out);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    dropLeftOut(out);
    write(out);
  }

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || !waiting.empty(); });
      if (waiting.empty()) return;  // closing, and all done
      Batch batch = std::move(waiting.front());
      waiting.pop_front();
      changed.notify_all();  // room for the program's next batch
      lock.unlock();
      resampleAndWrite(batch);
      batch.frames.clear();
      batch.runs.clear();
      lock.lock();
      spare.push_back(std::move(batch));
    }
  }

  void start() {
    worker = std::thread([this] { work(); });
  }

  // Takes what the card made; a full batch goes to the worker.
  void pump() {
    if (mixThreadOn) {
      synth.renderToClock();
      synth.afterMix([this, mark = stream.mark()] {
        // On the worker nothing may escape: a failure ends the file's writing.
        try {
          stream.takeMixed(mark, in, runs);
          gather();
          if (gathering.frames.size() >= 2 * kBatchFrames) writeGathered();
        } catch (const std::exception& e) {
          fail(e.what());
        }
      });
      return;
    }
    stream.take(in, runs);
    gather();
    if (gathering.frames.size() >= 2 * kBatchFrames) handOver();
  }

  void gather() {
    gathering.frames.insert(gathering.frames.end(), in.begin(), in.end());
    for (const CardRun& run : runs) {
      if (!gathering.runs.empty() && gathering.runs.back().rateMilliHz == run.rateMilliHz) {
        gathering.runs.back().frames += run.frames;
      } else {
        gathering.runs.push_back(run);
      }
    }
  }

  // On the mixing side: the gathered batch resampled into the file.
  void writeGathered() {
    if (gathering.runs.empty()) return;
    resampleAndWrite(gathering);
    gathering.frames.clear();
    gathering.runs.clear();
  }

  void handOver() {
    if (gathering.runs.empty()) return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting.size() < kMaxWaiting; });
    waiting.push_back(std::move(gathering));
    gathering = Batch{};
    if (!spare.empty()) {
      gathering = std::move(spare.back());
      spare.pop_back();
    }
    changed.notify_all();
  }

  // Hands over what is gathered and waits until the worker has written it all.
  void stopWorker() {
    if (mixThreadOn) {
      synth.settle();
      writeGathered();
      return;
    }
    if (!worker.joinable()) return;
    handOver();
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    changed.notify_all();
    worker.join();
  }

  // Stops the worker; without commit the file is dropped and its target
  // stays as it was.
  void close(bool commit) {
    stopWorker();
    if (mixThreadOn) synth.setMixThread(false);
    mixThreadOn = false;
    if (closed) return;
    closed = true;
    if (commit) {
      if (std::string message = file->finish(frames); !message.empty() && !error) error = std::move(message);
    }
    file.reset();
  }
};

WavRecorder::WavRecorder(Gf1& card, const std::string& path, SoundRate rate)
    : WavRecorder(card, SoundFileSpec{path, SoundFormat::Wav, {}}, rate) {}

WavRecorder::WavRecorder(Gf1& card, const SoundFileSpec& spec, SoundRate rate)
    : impl_(std::make_unique<Impl>(card, spec, rate)) {
  // In virtual time the program's thread would carry the machine and the
  // mixing both: the voice engine mixes on a thread of its own meanwhile,
  // and the sound goes on from there to the file.
  if (!impl_->synth.mixThread()) {
    impl_->synth.setMixThread(true);
    impl_->mixThreadOn = true;
  } else {
    impl_->start();
  }
}

WavRecorder::~WavRecorder() {
  // A recording not finished is no recording: the file stays as it was.
  if (impl_) impl_->close(false);
}

void WavRecorder::leaveOut(std::int64_t frames) { impl_->leftOut = std::max<std::int64_t>(0, frames); }

void WavRecorder::pump() {
  if (!impl_->closed) impl_->pump();
}

void WavRecorder::finish() {
  Impl& r = *impl_;
  if (!r.closed) {
    r.pump();
    r.stopWorker();
    r.out.clear();
    try {
      r.resampler.flush(r.out);
    } catch (const std::exception& e) {
      r.fail(e.what());
    }
    r.dropLeftOut(r.out);
    r.write(r.out);
    r.close(!r.error);
  }
  if (r.error) throw std::runtime_error(*r.error);
}

int WavRecorder::fileRate() const { return impl_->resampler.outputRate(); }

std::int64_t WavRecorder::framesWritten() const { return impl_->frames; }

Nanos WavRecorder::startTime() const { return impl_->stream.startTime(); }

}  // namespace zv::host
