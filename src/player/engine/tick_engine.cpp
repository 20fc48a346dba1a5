#include "player/engine/tick_engine.h"

#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/engine/effect_dispatch.h"
#include "player/engine/level_meters.h"
#include "player/engine/note_step.h"
#include "player/engine/voice_update.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint8_t kTimer1Pending = 0x04;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint16_t kMasterCommand = 0x20;
constexpr std::uint16_t kSlaveCommand = 0xA0;
constexpr std::uint32_t kStopPassSubtick = 4;
constexpr std::uint32_t kOutputPassSubtick = 5;

// The end of the pattern store's filled part; rows are walked only below it.
std::uint32_t patternStoreEnd(const ModulePlayer& p) {
  const MemoryBlock& block = p.loader.patternStore;
  return block.segment ? block.start() + std::min(p.loader.patternStoreSize, block.bytes) : 0;
}

void laterTick(ModulePlayer& p) {
  for (std::size_t k = 0; k < usedChannels(p); ++k) {
    ChannelState& c = p.channels[k];
    ++c.rowTick;
    c.tickStartVolume = c.volume;
    c.arpStep = static_cast<std::uint16_t>((c.arpStep + 1) % 3);
    c.periodDelta = 0;
    laterTickVolumeEffect(p, k);
    laterTickEffect(p, k, c.effect, c.effectParam);
    voiceUpdate(p, k);
  }
}

void changePattern(ModulePlayer& p) {
  PlayerState& s = p.state;
  s.lastBreakRow = s.breakRow;
  s.fetchRow = s.breakRow;
  s.breakRow = 0;
  s.currentOrder = s.nextOrder;
  s.nextOrder = static_cast<std::uint16_t>(s.nextOrder + 1);
}

// The order the song continues at after its last one. A restart position
// outside the song restarts it from its first order.
std::uint16_t restartOrder(const SongHeader& song) {
  return song.restartPosition < song.songLength ? song.restartPosition : 0;
}

void patternChange(ModulePlayer& p) {
  PlayerState& s = p.state;
  if (s.breakPending == 1) {
    s.breakPending = 0;
    s.nextOrder = s.breakOrder;
    changePattern(p);
    return;
  }
  const std::uint8_t pattern = orderPattern(p, static_cast<std::uint16_t>(s.nextOrder - 1));
  if (s.rowCounter <= p.song.patternLastRow[pattern]) return;
  if (s.nextOrder + 1 > p.song.songLength) {
    s.nextOrder = restartOrder(p.song);
    ++s.songLoopCount;
  }
  changePattern(p);
}

// Step 3 of the row tick: the pattern loops' jumps back. True when one jumped.
bool loopJumps(ModulePlayer& p) {
  PlayerState& s = p.state;
  bool jumped = false;
  for (std::size_t k = 0; k < usedChannels(p); ++k) {
    ChannelState& c = p.channels[k];
    if (c.loopJump != 1) continue;
    s.fetchRow = c.loopRow;
    c.loopJump = 0;
    jumped = true;
  }
  if (s.globalLoopJump == 1) {
    s.fetchRow = s.globalLoopRow;
    s.globalLoopJump = 0;
    jumped = true;
  }
  return jumped;
}

// Steps 1 to 5: where the row tick reads. True when a pattern loop jumped.
bool rowPosition(ModulePlayer& p) {
  PlayerState& s = p.state;
  s.tickCountdown = s.speed;
  const std::uint16_t playing = s.currentOrder;
  s.currentOrder = static_cast<std::uint16_t>(s.nextOrder - 1);
  s.fetchRow = s.rowCounter;
  bool jumped = false;
  bool delayRepeat = false;
  if (s.patternDelayActive == 1) {
    if (--s.patternDelayCount == 0) {
      s.patternDelayActive = 0;
      ++s.patternDelayRow;
    }
    s.fetchRow = s.patternDelayRow;
    delayRepeat = s.patternDelayActive == 1;
    // A position jump on the delayed row has already set nextOrder to its
    // target; the repeats still belong to the order being played.
    if (delayRepeat) s.currentOrder = playing;
  } else {
    jumped = loopJumps(p);
  }
  if (!delayRepeat && !jumped) patternChange(p);
  if (s.breakHold != 0) --s.breakHold;
  return jumped;
}

void takeCell(ChannelState& c, const Cell& cell) {
  c.prevEffect = c.effect;
  if (c.effectParam != 0) c.effectMemory = c.effectParam;
  c.rowNote = cell.note;
  c.rowInstrument = cell.instrument;
  c.effect = cell.effect;
  c.effectParam = cell.param;
  c.rowVolume = cell.volume;
  c.prevVibratoActive = c.vibratoActive;
  c.vibratoActive = 0;
  c.prevArpActive = c.arpActive;
  c.arpActive = 0;
  c.arpStep = 0;
  c.notePending = 0;
  c.noteStarted = 0;  // the meter's steps due only clear it: they can come after
  if (c.effect != fx::kMultiRetrigger) c.retrigCount = 0;
  const std::uint8_t volumeCommand = c.rowVolume >> 4;
  if (c.effect == fx::kVibrato || c.effect == fx::kVibratoVolSlide || c.effect == fx::kFineVibrato) {
    c.vibratoActive = 1;
  } else if (volumeCommand == 0xA) {
    c.vibratoActive = 2;
  }
  c.portaActive = (c.effect == fx::kTonePorta || c.effect == fx::kTonePortaVolSlide || volumeCommand == 0xE) ? 1 : 0;
}

void rowTick(ModulePlayer& p) {
  p.rowFromLoopJump = rowPosition(p);
  readRow(p);
  const bool delayRepeat = p.state.patternDelayActive == 1;
  for (std::size_t k = 0; k < usedChannels(p); ++k) {
    ChannelState& c = p.channels[k];
    c.tickStartVolume = c.volume;
    if (!delayRepeat) {
      takeCell(c, p.rowBuffer.cells[k]);
      rowNoteStep(p, k);
    }
    c.periodDelta = 0;
    rowTickVolumeEffect(p, k);
    rowTickEffect(p, k, c.effect, c.effectParam);
    voiceUpdate(p, k);
    c.rowTick = 0;
  }
  ++p.state.rowCounter;
  if (p.rowTickObserver) p.rowTickObserver();
}

void runTick(ModulePlayer& p) {
  PlayerState& s = p.state;
  s.subtick = 0;
  bool isRowTick = false;
  if (s.speed != 0) isRowTick = --s.tickCountdown == 0;
  if (isRowTick) {
    rowTick(p);
  } else {
    laterTick(p);
  }
}

// Everything between the handler's entry checks and its exit.
void playInterrupt(ModulePlayer& p) {
  PlayerState& s = p.state;
  ++s.interruptCount;
  // The channels' stamps count along with the steps; all of them start over
  // long before a channel that is never touched could fall 2^32 behind.
  if (++s.meterSteps == kMeterStepsRestart) [[unlikely]] catchUpMeters(p);
  ++s.subtick;
  const std::uint32_t before = s.tickAccumulator;
  s.tickAccumulator += s.tickStep;
  if (s.tickAccumulator < before) {  // carried out of bit 31
    runTick(p);
  } else if (s.subtick == kStopPassSubtick) {
    voiceStopPass(p);
  } else if (s.subtick == kOutputPassSubtick) {
    voiceOutputPass(p);
  }
}

void acknowledge(ModulePlayer& p) {
  p.machine.out8(kSlaveCommand, kEndOfInterrupt);
  p.machine.out8(kMasterCommand, kEndOfInterrupt);
}

void exitInterrupt(ModulePlayer& p, Gf1Registers& card, Regs& regs) {
  PlayerState& s = p.state;
  if (s.timerSource != 0) {
    card.readVoice8(gf1reg::kVoiceIrqSource);
    acknowledge(p);
    return;
  }
  if (--s.chainCountdown == 0) {
    s.chainCountdown = kChainInterval;
    p.machine.callFar(s.previousHandler, regs);
    return;
  }
  acknowledge(p);
}

}  // namespace

void clearFlowRequests(PlayerState& s) {
  s.breakPending = 0;
  s.breakRow = 0;
  s.breakHold = 0;
  s.globalLoopJump = 0;
  s.globalLoopCount = 0;
  s.globalLoopRow = 0;
}

std::uint8_t orderPattern(const ModulePlayer& p, std::uint16_t order) {
  return p.song.orderList[order < kMaxOrders ? order : 0];
}

void readRow(ModulePlayer& p) {
  PlayerState& s = p.state;
  const std::uint8_t pattern = orderPattern(p, s.currentOrder);
  s.rowCounter = s.currentRow = s.fetchRow;
  const std::size_t channels = usedChannels(p);
  for (std::size_t k = 0; k < channels; ++k) p.rowBuffer.cells[k] = Cell{};
  const Memory& memory = p.machine.memory();
  const std::uint32_t end = patternStoreEnd(p);
  // The row after the last one read starts where that one's closing 00h
  // left off (at or past the store's end: no row, as the walk finds too).
  const std::uint32_t start = p.song.patternTable[pattern];
  ModulePlayer::NextRow& next = p.nextRow;
  std::uint32_t row = 0;
  if (start != 0 && next.patternStart == start && next.row == s.fetchRow && next.storeEnd == end) {
    row = next.address < end ? next.address : 0;
  } else {
    row = locatePatternRow(memory, p.song, pattern, s.fetchRow, end);
  }
  next = {};
  if (row == 0) return;
  RowBuffer events;
  const std::uint32_t after = unpackRow(memory, row, end, events);
  if (s.fetchRow != 0xFFFF) next = {start, static_cast<std::uint16_t>(s.fetchRow + 1), after, end};
  // Events for channels at or above channelCount are left out.
  std::copy_n(events.cells.begin(), channels, p.rowBuffer.cells.begin());
}

void tickInterrupt(ModulePlayer& p, Regs& regs) {
  InterruptsOff off(p.machine);
  PlayerState& s = p.state;
  Gf1Registers card(p.machine, p.card.cardPort);
  if (s.timerSource != 0) {
    if (!(card.readPort(gf1port::kIrqStatus) & kTimer1Pending)) return exitInterrupt(p, card, regs);
    card.write8(gf1reg::kTimerControl, 0x00);
    card.write8(gf1reg::kTimerControl, gf1value::kTimer1Interrupt);
  }
  if (s.paused != 1) playInterrupt(p);
  exitInterrupt(p, card, regs);
}

}  // namespace zv::player
