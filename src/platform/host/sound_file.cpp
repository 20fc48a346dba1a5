#include "platform/host/sound_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/host/output_file.h"
#include "platform/host/wav_image.h"

namespace zv::host {
namespace {

// A named file written in place goes out in blocks of this size: a render
// makes about 10 MB a minute, and each write to the system costs as much as
// copying many KB. A temporary file takes its batches straight to the system.
constexpr std::size_t kFileBufferBytes = 1 << 18;
// A file that will replace another has its pages go to the disk as it grows,
// every so many bytes, from the thread that writes it. Left dirty to the end
// they would all come due at once there: the rename that commits the file
// over an older one flushes them first (ext4 does, so that a crash leaves no
// empty file), and the older file's dirty pages cost more to drop. A new
// file leaves its pages to the system's own writing.
constexpr long kWriteBackBytes = 1 << 20;

std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

std::runtime_error cannotWrite(const std::string& path, const std::string& reason) {
  return std::runtime_error("cannot write " + path + ": " + reason);
}

// WAV or raw PCM through stdio: into a temporary file beside a named target,
// or straight onto the standard output.
class PcmFile : public SoundFile {
 public:
  PcmFile(const SoundFileSpec& spec, int rate)
      : path_(spec.path), rate_(rate), header_(spec.format == SoundFormat::Wav) {
    if (isStandardOutput(spec.path)) {
      file_ = stdout;
      // A standard output redirected to a regular file can have its header
      // completed at the end (unless it appends, where every write lands at
      // the end); a pipe keeps the header's "as long as it goes".
      struct stat st{};
      const int fd = fileno(stdout);
      const int flags = ::fcntl(fd, F_GETFL);
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && (flags & O_APPEND) == 0)
        start_ = std::ftell(stdout);
    } else {
      output_.emplace(spec.path);
      // The temporary file stands empty: opened as it is, not truncated
      // again (ext4 flushes a truncated file as a whole when it closes).
      file_ = std::fopen(output_->path().c_str(), output_->temporary() ? "r+b" : "wb");
      if (!file_) throw cannotWrite(spec.path, std::strerror(errno));
      if (!output_->temporary()) {
        buffer_.resize(kFileBufferBytes);
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
      }
      start_ = 0;
    }
    if (header_) {
      // The sizes are filled in by finish(); a stream that cannot go back
      // says the most a WAV file holds, which readers take as "to its end".
      const auto dataBytes = static_cast<std::uint32_t>(output_ ? 0 : kMaxWavDataBytes);
      const auto b = wavHeader(rate_, dataBytes);
      if (std::fwrite(b.data(), 1, b.size(), file_) != b.size()) fail(std::strerror(errno));
    }
  }

  ~PcmFile() override {
    if (output_ && file_) std::fclose(file_);
  }

  std::string write(std::span<const std::int16_t> samples) override {
    if (!error_.empty() || samples.empty()) return error_;
    // The samples are little-endian, as they stand in memory on most hosts.
    const void* data = samples.data();
    if constexpr (std::endian::native != std::endian::little) {
      bytes_.clear();
      appendWavSamples(bytes_, std::vector<std::int16_t>(samples.begin(), samples.end()));
      data = bytes_.data();
    }
    const std::size_t size = 2 * samples.size();
    if (output_ && output_->temporary()) {
      // A batch of frames goes to the system at once, not through stdio's
      // buffer: one copy fewer of every byte.
      if (std::fflush(file_) != 0) fail(std::strerror(errno));
      writeAll(static_cast<const char*>(data), size);
      if (output_->replaces()) writeBack();
    } else if (std::fwrite(data, 1, size, file_) != size) {
      fail(std::strerror(errno));
    }
    return error_;
  }

  std::string finish(std::int64_t frames) override {
    if (header_ && start_ >= 0 && error_.empty()) {
      const auto b = wavHeader(rate_, static_cast<std::uint32_t>(frames * kWavFrameBytes));
      if (std::fseek(file_, start_, SEEK_SET) != 0 || std::fwrite(b.data(), 1, b.size(), file_) != b.size() ||
          std::fseek(file_, 0, SEEK_END) != 0)
        fail(std::strerror(errno));
    }
    if (std::fflush(file_) != 0) fail(std::strerror(errno));
    if (output_) {
      if (std::fclose(file_) != 0) fail(std::strerror(errno));
      file_ = nullptr;
      if (error_.empty()) {
        try {
          output_->commit();
        } catch (const std::exception& e) {
          return e.what();
        }
      }
    }
    return error_;
  }

  std::optional<std::int64_t> maxFrames() const override {
    if (!header_) return std::nullopt;
    return kMaxWavDataBytes / kWavFrameBytes;
  }

 private:
  void fail(const std::string& reason) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + reason;
  }

  void writeAll(const char* data, std::size_t size) {
    const int fd = fileno(file_);
    while (size > 0 && error_.empty()) {
      const ssize_t n = ::write(fd, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(std::strerror(n < 0 ? errno : EIO));
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  // Starts the disk writes of what the system holds of the file beyond the
  // last start, once that is kWriteBackBytes; it does not wait for them.
  void writeBack() {
#if defined(__linux__)
    const int fd = fileno(file_);
    const off_t reached = ::lseek(fd, 0, SEEK_CUR);
    if (reached < 0 || reached - writtenBack_ < kWriteBackBytes) return;
    ::sync_file_range(fd, writtenBack_, reached - writtenBack_, SYNC_FILE_RANGE_WRITE);
    writtenBack_ = reached;
#endif
  }

  std::string path_;
  int rate_;
  bool header_;
  std::optional<OutputFile> output_;  // none: the standard output
  std::FILE* file_ = nullptr;
  long start_ = -1;  // where the header is, when the file can go back to it
  off_t writtenBack_ = 0;  // the file's bytes whose disk writes have started
  std::vector<char> buffer_;  // stdio's buffer for file_: lives as long as it is open
  std::vector<std::uint8_t> bytes_;
  std::string error_;
};

// libsndfile's functions that the encoded files use. The library comes in
// when the first such file opens: the plain files, by far the most written,
// and every start of the programs do without its load and those of the
// codecs it brings (a few milliseconds each time).
struct Sndfile {
  decltype(&sf_open) open = nullptr;
  decltype(&sf_close) close = nullptr;
  decltype(&sf_write_short) writeShort = nullptr;
  decltype(&sf_set_string) setString = nullptr;
  decltype(&sf_strerror) strerror = nullptr;
  decltype(&sf_error_number) errorNumber = nullptr;
  std::string failure;  // why it could not be loaded; empty once loaded
};

template <class F>
void bind(void* library, const char* name, F& to, std::string& failure) {
  to = reinterpret_cast<F>(dlsym(library, name));
  if (!to && failure.empty()) failure = std::string("libsndfile has no ") + name;
}

Sndfile loadSndfile() {
  Sndfile sf;
  void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    sf.failure = std::string("cannot load libsndfile: ") + (why ? why : "not found");
    return sf;
  }
  bind(library, "sf_open", sf.open, sf.failure);
  bind(library, "sf_close", sf.close, sf.failure);
  bind(library, "sf_write_short", sf.writeShort, sf.failure);
  bind(library, "sf_set_string", sf.setString, sf.failure);
  bind(library, "sf_strerror", sf.strerror, sf.failure);
  bind(library, "sf_error_number", sf.errorNumber, sf.failure);
  return sf;  // the library stays loaded for the rest of the run
}

// The loaded library, or an error naming the file that needed it.
const Sndfile& sndfileFor(const std::string& path) {
  static const Sndfile sf = loadSndfile();
  if (!sf.failure.empty()) throw cannotWrite(path, sf.failure);
  return sf;
}

// FLAC (16-bit, lossless) or Ogg Vorbis (at libsndfile's default quality).
class EncodedFile : public SoundFile {
 public:
  EncodedFile(const SoundFileSpec& spec, int rate) : path_(spec.path), sf_(sndfileFor(spec.path)), output_(spec.path) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = spec.format == SoundFormat::Flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                                   : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    file_ = sf_.open(output_.path().c_str(), SFM_WRITE, &info);
    if (!file_) throw cannotWrite(spec.path, sf_.strerror(nullptr));
    // The tags go into the stream's first header: before any sound.
    if (!spec.title.empty()) sf_.setString(file_, SF_STR_TITLE, spec.title.c_str());
    sf_.setString(file_, SF_STR_SOFTWARE, "gf1play");
  }

  ~EncodedFile() override {
    if (file_) sf_.close(file_);
  }

  std::string write(std::span<const std::int16_t> samples) override {
    if (!error_.empty() || samples.empty()) return error_;
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_.writeShort(file_, samples.data(), count) != count) fail(sf_.strerror(file_));
    return error_;
  }

  std::string finish(std::int64_t) override {
    const int closed = sf_.close(file_);
    file_ = nullptr;
    if (closed != 0) fail(sf_.errorNumber(closed));
    if (!error_.empty()) return error_;
    try {
      output_.commit();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

 private:
  void fail(const std::string& reason) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + reason;
  }

  std::string path_;
  const Sndfile& sf_;
  OutputFile output_;
  SNDFILE* file_ = nullptr;
  std::string error_;
};

}  // namespace

SoundFormat soundFormatFor(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".flac") return SoundFormat::Flac;
  if (ext == ".ogg" || ext == ".oga") return SoundFormat::Vorbis;
  return SoundFormat::Wav;
}

const char* soundFormatName(SoundFormat format) {
  switch (format) {
    case SoundFormat::Wav:
      return "WAV";
    case SoundFormat::Raw:
      return "raw PCM";
    case SoundFormat::Flac:
      return "FLAC";
    case SoundFormat::Vorbis:
      return "Ogg Vorbis";
  }
  return "";
}

bool isStandardOutput(const std::string& path) { return path == "-"; }

std::unique_ptr<SoundFile> SoundFile::open(const SoundFileSpec& spec, int rate) {
  if (spec.format == SoundFormat::Wav || spec.format == SoundFormat::Raw) return std::make_unique<PcmFile>(spec, rate);
  if (isStandardOutput(spec.path)) {
    throw cannotWrite(spec.path, std::string("the standard output takes WAV or raw PCM, not ") +
                                     soundFormatName(spec.format));
  }
  return std::make_unique<EncodedFile>(spec, rate);
}

}  // namespace zv::host
