/*
 * Drives one run of the song from two sides. After start(), the player's interrupt handler calls
 * rowTick, which feeds songEnd_; the foreground asks songEnd_ for the end and the progress, with
 * interrupts off because both sides share it. The script's commands are given from the foreground
 * only, so applyDueScript has to be called as time moves on, which runInVirtualTime does itself.
 */
#include "gf1play/playback.h"

#include <algorithm>
#include <cmath>

#include "player/engine/player_control.h"
#include "player/engine/player_start.h"

namespace gf1play {

namespace zp = zv::player;

Playback::Playback(zv::Machine& machine, zp::ModulePlayer& player, const Options& o)
    : machine_(machine), player_(player), options_(o), songEnd_(o.loops) {
  // The observer holds this object's address until the destructor clears it, and options_ is a
  // reference, so the Options must outlive the run.
  controls_.separation = o.separation;
  player_.rowTickObserver = [this] { rowTick(); };
}

Playback::~Playback() {
  stop();
  // No row tick may call the observer while it is being replaced.
  zv::InterruptsOff off(machine_);
  player_.rowTickObserver = nullptr;
}

void Playback::start() {
  startTime_ = machine_.now();
  capTime_ = startTime_ + static_cast<zv::Nanos>(std::llround(options_.capSeconds * 1e9));
  // The switches outlast a start: they are set before it, for its first row.
  if (options_.speedZeroEnds) zp::SetSpeedZeroEnds(player_, *options_.speedZeroEnds);
  if (options_.panEffects) zp::SetPanEffects(player_, *options_.panEffects);
  // A song with no channel in use gives the card nothing to play: the engine
  // does not start it, and the song ends where it begins.
  if (player_.song.channelCount == 0) {
    nothingToPlay_ = true;
    return;
  }
  zp::StartMusic(player_, options_.volume, options_.separation, options_.timerSource);
  running_ = true;
  if (options_.startOrder) zp::SetPosition(player_, *options_.startOrder);
  // Commands timed at 0 are given here, without waiting for a first step.
  applyDueScript();
}

void Playback::apply(const Command& c) {
  applyCommand(player_, c, controls_);
  if (movesPosition(c)) {
    // The row ticks use songEnd_ too, so it must not change under one.
    zv::InterruptsOff off(machine_);
    songEnd_.positionMoved();
  }
}

zv::Nanos Playback::nextScriptTime() const {
  // Later than the cap, so it never shortens a wait in runInVirtualTime.
  if (scriptNext_ >= options_.script.size()) return capTime_ + 1;
  return startTime_ + options_.script[scriptNext_].at;
}

void Playback::applyDueScript() {
  // The script is in time order, so looking at its next command is enough; the loop gives all that
  // fell due since the last call.
  while (scriptNext_ < options_.script.size() && nextScriptTime() <= machine_.now()) {
    apply(options_.script[scriptNext_++].command);
  }
}

void Playback::stop() {
  // Makes a second call harmless, such as the destructor's after an explicit stop, and covers a
  // run that had nothing to play.
  if (!running_) return;
  zp::StopMusic(player_);
  running_ = false;
}

namespace {

FlowState flowOf(const zp::ModulePlayer& player) {
  const zp::PlayerState& s = player.state;
  FlowState f;
  f.nextOrder = s.nextOrder;
  f.rowCounter = s.rowCounter;
  f.speed = s.speed;
  f.breakPending = s.breakPending;
  f.breakHold = s.breakHold;
  f.breakOrder = s.breakOrder;
  f.breakRow = s.breakRow;
  f.lastBreakRow = s.lastBreakRow;
  f.delayActive = s.patternDelayActive;
  f.delayCount = s.patternDelayCount;
  f.delayRow = s.patternDelayRow;
  f.songLoop = {s.globalLoopRow, s.globalLoopCount, s.globalLoopJump};
  static_assert(FlowState::kChannels == zp::kMaxChannels);
  for (std::size_t k = 0; k < zp::kMaxChannels; ++k) {
    const zp::ChannelState& c = player.channels[k];
    f.channelLoops[k] = {c.loopRow, c.loopCount, c.loopJump};
  }
  return f;
}

}  // namespace

// Runs in the interrupt handler, so it reads the player's state without a guard. The time test
// comes first: songEnd_ never sees a row at or past the cap.
void Playback::rowTick() {
  const zp::PlayerState& s = player_.state;
  RowTick tick;
  tick.time = machine_.now();
  tick.order = s.currentOrder;
  tick.row = s.currentRow;
  tick.songLoopCount = s.songLoopCount;
  // Only the speed-0 end leaves a row tick at speed 0.
  tick.stopped = s.speed == 0;
  tick.fromLoopJump = player_.rowFromLoopJump;
  tick.delayRunning = s.patternDelayActive != 0;
  tick.flow = flowOf(player_);
  // A row at the cap itself is past the run.
  if (tick.time < capTime_ && songEnd_.take(tick) && onRow) onRow(tick);
}

bool Playback::songEnded() const {
  if (nothingToPlay_) return true;
  zv::InterruptsOff off(machine_);
  return songEnd_.ended();
}

bool Playback::finished() const { return machine_.now() >= capTime_ || songEnded(); }

zv::Nanos Playback::endTime() const {
  if (nothingToPlay_) return startTime_;
  zv::InterruptsOff off(machine_);
  return songEnd_.ended() ? std::min(songEnd_.endTime(), capTime_) : capTime_;
}

double Playback::progress() const {
  if (nothingToPlay_) return 1;
  double byTime = 0;
  // A cap of 0 seconds would divide by zero.
  if (capTime_ > startTime_) {
    byTime = static_cast<double>(machine_.now() - startTime_) / static_cast<double>(capTime_ - startTime_);
  }
  double bySong = 0;
  {
    zv::InterruptsOff off(machine_);
    const double length = std::max<double>(1, player_.song.songLength);
    const double order = std::min<double>(player_.state.currentOrder, length);
    // With 2 loops, one pass done and order 8 of 32, this is (1 + 0.25) / 2 = 0.625.
    bySong = (songEnd_.passesDone() + order / length) / options_.loops;
    if (songEnd_.ended()) bySong = 1;
  }
  return std::clamp(std::max(byTime, bySong), 0.0, 1.0);
}

void Playback::runInVirtualTime(int everyMs, const std::function<bool()>& each) {
  constexpr zv::Nanos kStep = 1'000'000;
  int steps = 0;
  while (!finished()) {
    // Waits for whichever comes first, so a command due at 2.5 ms is given there and not at 3 ms.
    // Such a short wait still counts as a whole step towards everyMs.
    machine_.waitUntil(std::min({machine_.now() + kStep, capTime_, nextScriptTime()}));
    applyDueScript();
    if (++steps >= everyMs) {
      steps = 0;
      if (!each()) return;
    }
  }
}

void Playback::skipTo(zv::Nanos songTime) {
  const zv::Nanos until = startTime_ + songTime;
  if (machine_.now() >= until) return;
  // Checked after every step, so the run can stop up to 1 ms past the time asked for.
  runInVirtualTime(1, [&] { return machine_.now() < until; });
}

zv::Nanos Playback::songTime() const { return machine_.now() - startTime_; }

}  // namespace gf1play
