#include "player/engine/player_start.h"

#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/engine/engine_tables.h"
#include "player/engine/level_meters.h"
#include "player/engine/tick_engine.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint16_t kPcTimerRate = 1000;
constexpr std::uint16_t kCardTimerRate = 1250;
constexpr std::uint8_t kTimerVector = 0x08;
constexpr std::uint16_t kPitMode = 0x43;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint8_t kPitSquareWave = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr std::uint16_t kPlayerDivisor = 1193;  // about 1000 interrupts per second
constexpr std::uint16_t kMasterMask = 0x21;
constexpr std::uint16_t kSlaveMask = 0xA1;
constexpr std::uint8_t kMixLatchesIrq = 0x48;   // latches on, next latch write is the IRQ's
constexpr std::uint8_t kTimer1Count = 0xF6;     // 10 steps of 80 us
constexpr int kAutomaticVolume = -1;
constexpr int kLowestVolume = -16;
// Above 50 the top scaledVolume entries would pass 16 bits.
constexpr int kHighestVolume = 50;
constexpr std::uint16_t kDefaultSpeed = 6;
constexpr std::uint8_t kExplicitPan = 0x20;
// The card's highest IRQ line: 15, on the second controller.
constexpr std::uint16_t kTopIrq = 15;

std::uint8_t irqVector(std::uint8_t irq) {
  return static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
}

std::uint8_t volumeFactor(const ModulePlayer& p, std::int8_t volume) {
  if (volume == kAutomaticVolume) {
    const std::size_t channels = std::clamp<std::size_t>(p.song.channelCount, 1, defaultVolumeFactor.size());
    return defaultVolumeFactor[channels - 1];
  }
  return static_cast<std::uint8_t>(std::clamp<int>(volume, kLowestVolume, kHighestVolume) + 16);
}

void scaleVolumes(PlayerState& s, std::uint8_t factor) {
  const int floor = volumeCurve[0];
  s.scaledVolume[0] = volumeCurve[0];
  for (std::size_t i = 1; i < volumeCurve.size(); ++i) {
    s.scaledVolume[i] = static_cast<std::uint16_t>(floor + (volumeCurve[i] - floor) * factor / 64);
  }
}

// Steps 4 and 5: tempo, loudness and position from the song header.
void startValues(ModulePlayer& p) {
  PlayerState& s = p.state;
  s.globalVolume = p.song.initialGlobalVolume;
  s.speed = p.song.initialSpeed ? p.song.initialSpeed : kDefaultSpeed;
  s.songSpeed = s.tickCountdown = s.speed;
  s.bpm = p.song.initialBpm;
  s.songBpm = p.song.initialBpm;
  computeTickStep(p, s.bpm);
  s.tickAccumulator = 0;
  s.subtick = 0;
  s.interruptCount = 0;
  s.channelMask = 0xFFFFFFFFu;
  s.rowCounter = 0;
  s.nextOrder = 1;
  s.vibratoTable = s.tremoloTable = kWaveSine;
  s.vibratoWave = s.tremoloWave = 0;
  s.songLoopCount = 0;
  s.paused = 0;
  s.patternDelayActive = 0;
  s.patternDelayCount = 0;
  s.patternDelayRow = 0;
  s.masterVolume = 64;
  // A break or song-wide loop left pending by the song played before would
  // move the first row away from order 0, row 0, where every start begins.
  clearFlowRequests(s);
}

void startChannels(ModulePlayer& p, Gf1Registers& card, std::int8_t separation) {
  p.channels.fill(ChannelState{});
  p.state.meterSteps = 0;
  for (std::size_t k = 0; k < usedChannels(p); ++k) {
    ChannelState& c = p.channels[k];
    c.effect = c.prevEffect = fx::kNone;
    c.periodFactor = kNeutralPeriodFactor;
    c.instrument = c.prevInstrument = kNoInstrument;
    c.period = kStartPeriod;
    const StartPan pan = startPan(p.song.defaultPan[k], separation);
    c.pan = c.finalPan = pan.pan;
    card.voiceWrite8(static_cast<std::uint8_t>(k), gf1reg::kPan, pan.card);
  }
}

void setIrqMasked(ModulePlayer& p, std::uint8_t irq, bool masked) {
  const std::uint8_t slave = p.machine.in8(kSlaveMask);
  const std::uint8_t master = p.machine.in8(kMasterMask);
  std::uint16_t pair = static_cast<std::uint16_t>(master | (slave << 8));
  const auto bit = static_cast<std::uint16_t>(1u << irq);
  pair = static_cast<std::uint16_t>(masked ? pair | bit : pair & ~bit);
  p.machine.out8(kMasterMask, static_cast<std::uint8_t>(pair));
  p.machine.out8(kSlaveMask, static_cast<std::uint8_t>(pair >> 8));
}

void installHandler(ModulePlayer& p, std::uint8_t vector) {
  PlayerState& s = p.state;
  if (s.tickHandler.isNull()) {
    s.tickHandler = p.machine.registerNative([&p](Regs& regs) { tickInterrupt(p, regs); });
  }
  s.previousHandler = p.machine.vector(vector);
  p.machine.setVector(vector, s.tickHandler);
  s.installedVector = vector;
  s.handlerInstalled = 1;
}

void installOnCardTimer(ModulePlayer& p, Gf1Registers& card) {
  const auto irq = static_cast<std::uint8_t>(p.card.cardIrq);
  card.writePort(gf1port::kMixControl, static_cast<std::uint8_t>(kMixLatchesIrq | mixInputBits(p.card)));
  card.writePort(gf1port::kLatch, irqLatchCode(irq));
  setIrqMasked(p, irq, false);
  p.state.installedIrq = irq;
  installHandler(p, irqVector(irq));
  card.write8(gf1reg::kTimer1Count, kTimer1Count);
  card.write8(gf1reg::kTimerControl, gf1value::kTimer1Interrupt);
  card.writePort(gf1port::kTimerCommand, 0x04);
  card.writePort(gf1port::kTimerData, 0x01);
}

void programPit(ModulePlayer& p, std::uint16_t divisor) {
  p.machine.out8(kPitMode, kPitSquareWave);
  p.machine.out8(kPitChannel0, static_cast<std::uint8_t>(divisor));
  p.machine.out8(kPitChannel0, static_cast<std::uint8_t>(divisor >> 8));
}

void installOnPcTimer(ModulePlayer& p, Gf1Registers& card) {
  card.writePort(gf1port::kMixControl, mixInputBits(p.card));
  p.state.chainCountdown = kChainInterval;
  installHandler(p, kTimerVector);
  programPit(p, kPlayerDivisor);
}

void uninstall(ModulePlayer& p, Gf1Registers& card) {
  PlayerState& s = p.state;
  card.writePort(gf1port::kMixControl, static_cast<std::uint8_t>(s.savedMixControl | mixInputBits(p.card)));
  if (s.timerSource != 0) {
    setIrqMasked(p, s.installedIrq, true);
    p.machine.setVector(s.installedVector, s.previousHandler);
    card.write8(gf1reg::kTimerControl, 0x00);
  } else {
    programPit(p, 0);  // divisor 65536: the BIOS's 18.2 per second
    p.machine.setVector(s.installedVector, s.previousHandler);
  }
  s.handlerInstalled = 0;
}

}  // namespace

StartPan startPan(std::uint8_t code, std::int8_t separation) {
  if (code & kExplicitPan) return {static_cast<std::uint8_t>((code & 0x0F) * 17), code};
  const auto v = static_cast<std::int16_t>(static_cast<std::int8_t>(code - 1) * separation + 128);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 4)};
}

// The division leaves BPM 1 and 2 with no ticks at all, and the song would
// stand on its row; they get one tick a second, the slowest whole rate, as
// BPM 3 has. BPM 0 stays at no ticks: it is the control interface's stop.
std::uint32_t ticksPerSecond(std::uint16_t bpm, std::uint8_t tempoMode) {
  const std::uint32_t ticks = tempoMode == 1 ? std::uint32_t{bpm} * 2 / 5 : std::uint32_t{bpm} * 64 / 159;
  return bpm != 0 ? std::max<std::uint32_t>(ticks, 1) : 0;
}

// Long division in two 16-bit halves; a rate at or above the interrupt rate
// (not reachable from a BPM byte) gives the largest step, one tick on every
// interrupt.
std::uint32_t tickStepFor(std::uint32_t ticks, std::uint16_t interruptRate) {
  if (interruptRate == 0) return 0;
  const std::uint64_t high = std::uint64_t{ticks} * 65536 / interruptRate;
  const std::uint64_t remainder = std::uint64_t{ticks} * 65536 % interruptRate;
  const std::uint64_t low = remainder * 65536 / interruptRate;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>((high << 16) + low, 0xFFFFFFFFu));
}

void computeTickStep(ModulePlayer& p, std::uint16_t bpm) {
  p.state.tickStep = tickStepFor(ticksPerSecond(bpm, p.song.tempoMode), p.state.interruptRate);
}

void StartMusic(ModulePlayer& p, std::int8_t volume, std::int8_t separation, std::uint8_t timerSource) {
  if (p.song.channelCount == 0) {
    // Nothing to play, so nothing is installed; the loudness scale is still
    // set, as a sample played by hand on a free voice reads it.
    scaleVolumes(p.state, volumeFactor(p, volume));
    return;
  }
  if (p.state.handlerInstalled) StopMusic(p);
  p.nextRow = {};
  PlayerState& s = p.state;
  const bool cardTimer = timerSource != 0 && p.card.cardIrq != 0 && p.card.cardIrq <= kTopIrq;
  s.timerSource = cardTimer ? timerSource : 0;
  s.interruptRate = cardTimer ? kCardTimerRate : kPcTimerRate;
  scaleVolumes(s, volumeFactor(p, volume));
  startValues(p);

  Gf1Registers card(p.machine, p.card.cardPort);
  InterruptsOff off(p.machine);
  startChannels(p, card, separation);
  s.savedMixControl = card.readPort(gf1port::kMixControl);
  if (cardTimer) {
    installOnCardTimer(p, card);
  } else {
    installOnPcTimer(p, card);
  }
}

void StopMusic(ModulePlayer& p) {
  Gf1Registers card(p.machine, p.card.cardPort);
  {
    InterruptsOff off(p.machine);
    if (!p.state.handlerInstalled) return;
    uninstall(p, card);
    // No more steps come: the meters stay where they stand, whatever song
    // is loaded next.
    catchUpMeters(p);
  }
  for (std::size_t voice = usedChannels(p); voice-- > 0;) {
    InterruptsOff unit(p.machine);
    card.stopVoice(static_cast<std::uint8_t>(voice));
  }
  p.state.interruptCount = 0;
}

}  // namespace zv::player
