#pragma once
// One run of a song for the library: its own emulated PC, the load as
// gf1play does it, the run of playback.h, and the card's sound drained and
// resampled as gf1play --render writes it, handed out a buffer at a time.
// The voices are mixed on the caller's thread, as the machine runs: a
// handle starts no threads of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gf1play/playback.h"
#include "gf1play/run_options.h"
#include "platform/host/resampler.h"
#include "platform/pc.h"
#include "player/module_player.h"

namespace gf1play::capi {

// Where the module comes from: a host file (options.file) or bytes in memory.
struct ModuleSource {
  std::string path;  // empty for bytes
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

struct RunHooks {
  std::function<void(const RowTick&)> onRow;
  std::function<void(const zv::PortAccess&)> onPort;
  std::function<void(const std::string&)> onLog;
};

class SongRun {
 public:
  // outputRate 0: the card's own rate when playback starts. ultrasnd: the
  // value of the PC's ULTRASND variable, its only one.
  SongRun(const Options& options, const ModuleSource& source, const std::string& ultrasnd, int outputRate,
          RunHooks hooks);
  ~SongRun();
  SongRun(const SongRun&) = delete;
  SongRun& operator=(const SongRun&) = delete;

  // Whether the port hook sees the program's port accesses (only then does
  // each access cost a call).
  void watchPorts(bool on);

  // Loads the module; returns the load's status.
  std::uint16_t load();
  // Starts playback; with sound, the card's output is collected from here on.
  void start(bool sound);

  // Up to frames frames (interleaved stereo) into out; fewer only at the
  // run's end.
  std::size_t render(std::int16_t* out, std::size_t frames);
  bool over() const { return drained_ && pending() == 0; }
  // Playback has stopped: the song ended or the cap came.
  bool stopped() const { return drained_; }

  // Plays on silently until the machine reaches t (or the run ends).
  void skipUntil(zv::Nanos t);
  // Jumps to the start of order, then plays on silently to row.
  void seekOrder(std::uint16_t order, std::uint16_t row);
  // The run played to its end without sound: its length and whether the
  // song ended by itself.
  zv::Nanos playToEnd(bool& ended);

  void apply(const Command& c);

  zv::Pc& pc() { return pc_; }
  zv::player::ModulePlayer& player() { return player_; }
  Playback& playback() { return *playback_; }
  int outputRate() const { return resampler_ ? resampler_->outputRate() : 0; }
  std::int64_t framesOut() const { return framesOut_; }
  double seconds() const;

 private:
  std::size_t pending() const { return fifo_.size() / 2 - fifoHead_; }
  void pump();
  void fill(std::size_t wanted);
  void finish();
  // The output starts afresh at the card's next frame (after a seek).
  void restartSound();

  Options options_;
  ModuleSource source_;
  int requestedRate_;
  RunHooks hooks_;
  zv::Pc pc_;
  zv::player::ModulePlayer player_;
  std::optional<zv::host::CardStream> stream_;
  std::optional<zv::host::Resampler> resampler_;
  std::optional<Playback> playback_;
  bool sound_ = false;
  bool drained_ = false;

  std::vector<std::int16_t> in_;
  std::vector<zv::host::CardRun> runs_;
  std::vector<std::int16_t> fifo_;  // resampled, not yet handed out
  std::size_t fifoHead_ = 0;        // frames of fifo_ handed out
  std::int64_t framesOut_ = 0;
  // Row ticks seen by a seek to a row.
  std::optional<RowTick> lastRow_;
};

}  // namespace gf1play::capi
