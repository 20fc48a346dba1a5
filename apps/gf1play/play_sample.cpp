// --play-sample: one sample of the module at one note, on a card voice that
// no channel of the song drives, into a WAV file (--render) or through the
// sound device. The song is started for the card's set-up and volume table,
// then held with a BPM of 0 (no ticks, so no channel touches a voice) and its
// voices stopped.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "live_view.h"
#include "modes.h"
#include "module_load.h"
#include "platform/host/sound_device.h"
#include "platform/host/wav_recorder.h"
#include "player/engine/player_control.h"
#include "player/engine/player_start.h"
#include "player/player_entry.h"
#include "register_log.h"
#include "sound_output.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

constexpr std::uint16_t kVoiceSelect = 0x102;
constexpr std::uint16_t kRegisterSelect = 0x103;
constexpr std::uint16_t kDataHigh = 0x105;
constexpr std::uint8_t kReadVoiceControl = 0x80;
constexpr std::uint8_t kVoiceStopped = 0x01;
constexpr int kPumpEveryMs = 5;

// The voice above the song's channels; a song that fills all 32 lends its
// last one, which its held ticks leave alone.
std::uint16_t freeVoice(const zp::ModulePlayer& player) {
  const int active = std::max<int>(player.state.activeVoices, 1);
  return static_cast<std::uint16_t>(std::min<int>(player.song.channelCount, active - 1));
}

// Whether the card has stopped the voice: a sample without a loop stops at
// its end. Read through the card's ports, as the player reads it.
bool voiceStopped(zv::Machine& machine, const zp::ModulePlayer& player, std::uint16_t voice) {
  const std::uint16_t base = player.card.cardPort;
  if (base == 0) return true;
  zv::InterruptsOff off(machine);
  zv::PortBus& bus = machine.portBus();
  bus.out8(static_cast<std::uint16_t>(base + kVoiceSelect), static_cast<std::uint8_t>(voice));
  bus.out8(static_cast<std::uint16_t>(base + kRegisterSelect), kReadVoiceControl);
  return (bus.in8(static_cast<std::uint16_t>(base + kDataHigh)) & kVoiceStopped) != 0;
}

class SampleRun {
 public:
  SampleRun(zv::Machine& machine, zp::ModulePlayer& player, const Options& o)
      : machine_(machine), player_(player), note_(*o.playSample) {
    zp::StartMusic(player_, o.volume, o.separation, o.timerSource);
    zp::SetBpm(player_, 0);
    const int active = std::max<int>(player_.state.activeVoices, 1);
    for (int v = 0; v < active; ++v) zp::StopVoice(player_, static_cast<std::uint16_t>(v));
    voice_ = freeVoice(player_);
    const bool loops = zp::GetSampleLoopMode(player_, note_.instrument, note_.sample) != zp::kLoopNone;
    const double seconds = loops && !o.secondsGiven ? kDefaultSampleSeconds : o.capSeconds;
    startTime_ = machine_.now();
    endTime_ = startTime_ + static_cast<zv::Nanos>(std::llround(seconds * 1e9));
    zp::PlaySample(player_, voice_, note_.instrument, note_.sample, note_.semitone, note_.octave);
  }
  ~SampleRun() {
    zp::StopVoice(player_, voice_);
    zp::StopMusic(player_);
  }
  SampleRun(const SampleRun&) = delete;
  SampleRun& operator=(const SampleRun&) = delete;

  bool finished() { return machine_.now() >= endTime_ || voiceStopped(machine_, player_, voice_); }
  zv::Nanos endTime() const { return endTime_; }

 private:
  zv::Machine& machine_;
  zp::ModulePlayer& player_;
  SampleNote note_;
  std::uint16_t voice_ = 0;
  zv::Nanos startTime_ = 0;
  zv::Nanos endTime_ = 0;
};

int renderSample(const Options& o) {
  QuitSignals signals;
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::optional<RegisterLog> registerLog;
  if (!o.registerLogPath.empty() && !registerLog.emplace(pc.machine, player, o.registerLogPath).ok()) return 1;
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;
  zv::host::WavRecorder recorder(pc.gf1, soundOutput(o, o.wavPath, songTitle(player)), o.rate);
  {
    SampleRun run(pc.machine, player, o);
    int steps = 0;
    while (!run.finished() && !QuitSignals::raised()) {
      pc.machine.waitUntil(std::min(pc.machine.now() + zv::kNanosPerSecond / 1000, run.endTime()));
      if (++steps % kPumpEveryMs == 0) recorder.pump();
    }
  }
  recorder.finish();
  zp::FreeSong(player);
  return !registerLog || registerLog->finish() ? 0 : 1;
}

int playSample(const Options& o) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::RealTime));
  zp::ModulePlayer player(pc.machine, pc.data);
  std::uint16_t status = 0;
  if (!loadModule(player, o, status)) return 1;
  zv::host::SoundDevice device(pc.gf1);
  QuitSignals signals;
  pc.machine.startRealTime();
  device.start();
  {
    SampleRun run(pc.machine, player, o);
    while (!run.finished() && !QuitSignals::raised()) pc.machine.delayMs(10);
  }
  device.stop();
  pc.machine.stopRealTime();
  zp::FreeSong(player);
  return 0;
}

}  // namespace

int runPlaySample(const Options& o) { return o.mode == Mode::Render ? endBySignal(renderSample(o)) : playSample(o); }

}  // namespace gf1play
