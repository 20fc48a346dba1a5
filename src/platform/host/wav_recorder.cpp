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
#include "platform/host/output_file.h"
#include "platform/host/resampler.h"
#include "platform/host/wav_image.h"

namespace zv::host {

namespace {

// The file goes out in blocks of this size: a render makes about 10 MB a
// minute, and each write to the system costs as much as copying many KB.
constexpr std::size_t kFileBufferBytes = 1 << 18;

}  // namespace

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

  Impl(Gf1& card, const std::string& name, SoundRate rate)
      : synth(card.synth()), path(name), output(name), stream(card),
        resampler(wavFileRate(rate, stream.startRateMilliHz())) {}

  Gf1Synth& synth;
  bool mixThreadOn = false;  // the recorder turned the voice engine's mix thread on
  std::string path;
  OutputFile output;  // the file comes into place when finish() completes it
  CardStream stream;
  Resampler resampler;
  std::FILE* file = nullptr;
  std::vector<char> fileBuffer;  // stdio's buffer for file: lives as long as it is open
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
  std::vector<std::uint8_t> bytes;

  void fail(const std::string& reason) {
    if (!error) error = "cannot write " + path + ": " + reason;
  }

  void write(const std::vector<std::int16_t>& samples) {
    if (error || samples.empty()) return;
    const std::int64_t count = static_cast<std::int64_t>(samples.size() / 2);
    const std::int64_t written = frames.load(std::memory_order_relaxed);
    if ((written + count) * kWavFrameBytes > kMaxWavDataBytes) return fail("the sound is too long for a WAV file");
    // The file's samples are little-endian, as they stand in memory on most hosts.
    const void* data = samples.data();
    if constexpr (std::endian::native != std::endian::little) {
      bytes.clear();
      appendWavSamples(bytes, samples);
      data = bytes.data();
    }
    const std::size_t size = 2 * samples.size();
    if (std::fwrite(data, 1, size, file) != size) return fail(std::strerror(errno));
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
    stream.take(in, runs);
    gathering.frames.insert(gathering.frames.end(), in.begin(), in.end());
    for (const CardRun& run : runs) {
      if (!gathering.runs.empty() && gathering.runs.back().rateMilliHz == run.rateMilliHz) {
        gathering.runs.back().frames += run.frames;
      } else {
        gathering.runs.push_back(run);
      }
    }
    if (gathering.frames.size() >= 2 * kBatchFrames) handOver();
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
    if (!worker.joinable()) return;
    handOver();
    {
      std::lock_guard lock(mutex);
      closing = true;
    }
    changed.notify_all();
    worker.join();
  }

  // Writes the header with the sizes as they stand and closes the file.
  void close() {
    stopWorker();
    if (mixThreadOn) synth.setMixThread(false);
    mixThreadOn = false;
    if (!file) return;
    const auto b = wavHeader(resampler.outputRate(), static_cast<std::uint32_t>(frames * kWavFrameBytes));
    if (!error && (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(b.data(), 1, b.size(), file) != b.size()))
      fail(std::strerror(errno));
    if (std::fflush(file) != 0) fail(std::strerror(errno));
    if (std::fclose(file) != 0) fail(std::strerror(errno));
    file = nullptr;
  }
};

WavRecorder::WavRecorder(Gf1& card, const std::string& path, SoundRate rate)
    : impl_(std::make_unique<Impl>(card, path, rate)) {
  impl_->file = std::fopen(impl_->output.path().c_str(), "wb");
  if (!impl_->file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  impl_->fileBuffer.resize(kFileBufferBytes);
  std::setvbuf(impl_->file, impl_->fileBuffer.data(), _IOFBF, impl_->fileBuffer.size());
  // The sizes are filled in by finish().
  const auto b = wavHeader(fileRate(), 0);
  if (std::fwrite(b.data(), 1, b.size(), impl_->file) != b.size()) impl_->fail(std::strerror(errno));
  impl_->start();
  // In virtual time the program's thread would carry the machine and the
  // mixing both: the voice engine mixes on a thread of its own meanwhile.
  if (!impl_->synth.mixThread()) {
    impl_->synth.setMixThread(true);
    impl_->mixThreadOn = true;
  }
}

WavRecorder::~WavRecorder() {
  // A recording not finished is no recording: the file stays as it was.
  if (impl_) impl_->close();
}

void WavRecorder::leaveOut(std::int64_t frames) { impl_->leftOut = std::max<std::int64_t>(0, frames); }

void WavRecorder::pump() {
  if (impl_->file) impl_->pump();
}

void WavRecorder::finish() {
  Impl& r = *impl_;
  if (r.file) {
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
    r.close();
    if (!r.error) {
      try {
        r.output.commit();
      } catch (const std::exception& e) {
        r.error = e.what();
      }
    }
  }
  if (r.error) throw std::runtime_error(*r.error);
}

int WavRecorder::fileRate() const { return impl_->resampler.outputRate(); }

std::int64_t WavRecorder::framesWritten() const { return impl_->frames; }

Nanos WavRecorder::startTime() const { return impl_->stream.startTime(); }

}  // namespace zv::host
