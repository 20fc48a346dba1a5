// The control entry points: switches and overrides the interrupt reads, the
// song position, panning and muting, and card voices driven from outside the
// song. A change of several fields, of a 32-bit field or of a card voice's
// registers keeps the player's interrupt out, so the handler never sees it
// half made nor selects another voice or register in the middle.
#include "player/engine/player_control.h"

#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/engine/level_meters.h"
#include "player/engine/pitch.h"
#include "player/engine/player_start.h"
#include "player/engine/tick_engine.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint8_t kMixPlaying = 0x08;  // latches on, output on
constexpr std::uint8_t kMixPaused = 0x0A;   // and bit 1: the card's output off
constexpr std::uint16_t kRestartOrder = 0xFFFF;
// The Amiga's period range; the wide one is what XM songs use.
constexpr std::uint32_t kAmigaMinPeriod = 453;
constexpr std::uint32_t kAmigaMaxPeriod = 3424;
constexpr std::uint32_t kWideMinPeriod = 4;
constexpr std::uint32_t kWideMaxPeriod = 27392;

bool isVoice(std::uint16_t voice) { return voice < kMaxChannels; }

// The part of a channel a new position starts from: no instrument, silent,
// no effect and no effect memory, at the start period.
void resetChannel(ChannelState& c) {
  c.instrument = c.prevInstrument = kNoInstrument;
  c.volume = 0;
  c.level = 0;
  c.effect = fx::kNone;
  c.effectParam = 0;
  c.prevEffect = fx::kNone;
  c.effectMemory = 0;
  c.rowTick = 0;
  c.periodFactor = kNeutralPeriodFactor;
  c.portaActive = 0;
  c.period = kStartPeriod;
  c.loopCount = 0;
  c.loopJump = 0;
}

// Where SetPosition reads row 0 from. False: the order is not in the song.
bool takePosition(ModulePlayer& p, std::uint16_t order) {
  PlayerState& s = p.state;
  if (order == kRestartOrder) {
    // nextOrder stays: the next row tick reads the order it names again,
    // from row 0.
    s.currentOrder = 0;
  } else {
    if (std::uint32_t{order} + 1 > p.song.songLength) return false;
    s.nextOrder = static_cast<std::uint16_t>(order + 1);
    s.currentOrder = order;
  }
  s.fetchRow = 0;
  readRow(p);
  return true;
}

// The card's frequency value for a note played on a sample: transposed by
// its relative note, the period kept inside the song's limits.
std::uint16_t playSampleFrequency(const ModulePlayer& p, const SampleRecord& sample, std::uint8_t semitone,
                                  std::uint8_t octave) {
  const auto relOctave = static_cast<std::int8_t>(static_cast<std::int8_t>(sample.relativeNote) >> 4);
  const NotePitch pitch = transposeUp({semitone, octave}, sample.relativeNote & 0x0F, relOctave);
  const std::uint32_t period = limitPeriod(p.song, periodOf(sample.periodFactor, pitch.semitone, 0, pitch.octave));
  return frequencyOf(p.state.frequencyConstant, period);
}

}  // namespace

std::uint8_t TogglePause(ModulePlayer& p) {
  PlayerState& s = p.state;
  s.paused = s.paused == 1 ? 0 : 1;
  Gf1Registers card(p.machine, p.card.cardPort);
  const std::uint8_t mix = s.paused ? kMixPaused : kMixPlaying;
  card.writePort(gf1port::kMixControl, static_cast<std::uint8_t>(mix | mixInputBits(p.card)));
  return s.paused;
}

void SetPanEffects(ModulePlayer& p, std::uint8_t on) { p.state.panEffectsEnabled = on; }
void SetSpeedZeroEnds(ModulePlayer& p, std::uint8_t on) { p.state.speedZeroEnds = on; }
void SetSpeedOnlyF(ModulePlayer& p, std::uint8_t on) { p.speedOnlyF = on != 0; }

void SetPeriodLimits(ModulePlayer& p, std::uint8_t amiga) {
  InterruptsOff off(p.machine);
  p.song.minPeriod = amiga == 1 ? kAmigaMinPeriod : kWideMinPeriod;
  p.song.maxPeriod = amiga == 1 ? kAmigaMaxPeriod : kWideMaxPeriod;
}

void SetPosition(ModulePlayer& p, std::uint16_t order) {
  InterruptsOff off(p.machine);
  if (!takePosition(p, order)) return;
  Gf1Registers card(p.machine, p.card.cardPort);
  for (std::size_t k = 0; k < usedChannels(p); ++k) card.stopVoice(static_cast<std::uint8_t>(k));
  catchUpMeters(p);
  for (std::size_t k = 0; k < usedChannels(p); ++k) resetChannel(p.channels[k]);
  PlayerState& s = p.state;
  s.patternDelayActive = 0;
  s.patternDelayCount = 0;
  s.patternDelayRow = 0;
  // A break or song-wide loop left by the row that was playing belongs to
  // the old position: a break would take the song to its own order, and a
  // break row would move the start of the next pattern.
  clearFlowRequests(s);
}

void SetGlobalVolume(ModulePlayer& p, std::uint16_t volume) { p.state.globalVolume = std::min(volume, kTopVolume); }
void SetMasterVolume(ModulePlayer& p, std::uint16_t volume) { p.state.masterVolume = std::min(volume, kTopVolume); }
void ResetGlobalVolume(ModulePlayer& p) { p.state.globalVolume = p.song.initialGlobalVolume; }

void SetSpeed(ModulePlayer& p, std::uint8_t speed) {
  InterruptsOff off(p.machine);
  p.state.speed = speed;
  p.state.tickCountdown = speed;
}

// No lower limit here: any tempo the caller asks for, 0 included (no ticks).
void SetBpm(ModulePlayer& p, std::uint8_t bpm) {
  InterruptsOff off(p.machine);
  p.state.bpm = bpm;
  computeTickStep(p, bpm);
}

void RestoreTempo(ModulePlayer& p) {
  InterruptsOff off(p.machine);
  PlayerState& s = p.state;
  s.bpm = static_cast<std::uint8_t>(s.songBpm);
  computeTickStep(p, s.songBpm);
  s.speed = s.tickCountdown = s.songSpeed;
}

void SetSeparation(ModulePlayer& p, std::int8_t separation) {
  if (p.song.panningEnabled != 1) return;
  InterruptsOff off(p.machine);
  Gf1Registers card(p.machine, p.card.cardPort);
  for (std::size_t k = 0; k < usedChannels(p); ++k) {
    const StartPan pan = startPan(p.song.defaultPan[k], separation);
    p.channels[k].pan = p.channels[k].finalPan = pan.pan;
    card.voiceWrite8(static_cast<std::uint8_t>(k), gf1reg::kPan, pan.card);
  }
}

void SetChannelPan(ModulePlayer& p, std::uint16_t channel, std::uint8_t pan) {
  if (p.song.panningEnabled != 1 || channel >= kMaxChannels) return;
  InterruptsOff off(p.machine);
  p.channels[channel].pan = p.channels[channel].finalPan = pan;
  Gf1Registers card(p.machine, p.card.cardPort);
  card.voiceWrite8(static_cast<std::uint8_t>(channel), gf1reg::kPan, static_cast<std::uint8_t>(pan >> 4));
}

void SetChannelMute(ModulePlayer& p, std::uint16_t channel, std::uint8_t mute) {
  if (channel >= kMaxChannels) return;
  InterruptsOff off(p.machine);
  const std::uint32_t bit = 1u << channel;
  p.state.channelMask = mute == 1 ? p.state.channelMask & ~bit : p.state.channelMask | bit;
}

void SetSampleMuted(ModulePlayer& p, std::uint16_t instrument, std::uint16_t sample, std::uint8_t muted) {
  const std::uint32_t at = sampleRecordAddress(p.machine.memory(), p.song, instrument, sample);
  if (at != 0) p.machine.memory().write8(at + sample_field::kMuted, muted);
}

// A sample whose data found no place in card memory has nothing to play.
void PlaySample(ModulePlayer& p, std::uint16_t voice, std::uint16_t instrument, std::uint16_t sample,
                std::uint8_t semitone, std::uint8_t octave) {
  if (!isVoice(voice)) return;
  const std::uint32_t at = sampleRecordAddress(p.machine.memory(), p.song, instrument, sample);
  if (at == 0) return;
  const SampleRecord s = readSampleRecord(p.machine.memory(), at);
  if (s.cardAddress >= kCardMemorySize) return;
  const bool data16 = s.sampleWidth == kWidth16;
  const auto form = [data16](std::uint32_t a) { return data16 ? cardAddress16(a) : a; };
  const auto volume = p.state.scaledVolume[std::min<std::uint16_t>(s.defaultVolume, kTopVolume) * 4];
  const std::uint16_t frequency = playSampleFrequency(p, s, semitone, octave);

  InterruptsOff off(p.machine);
  Gf1Registers card(p.machine, p.card.cardPort);
  card.stopVoice(static_cast<std::uint8_t>(voice));
  card.delay(Gf1Registers::kShortDelay);
  card.writeVoiceAddress(gf1reg::kCurrentHigh, form(s.cardAddress));
  card.delay(Gf1Registers::kShortDelay);
  card.writeVoiceAddress(gf1reg::kLoopEndHigh, form(s.cardAddress + s.sampleEnd));
  card.writeVoiceAddress(gf1reg::kLoopStartHigh, form(s.cardAddress + s.loopStart));
  card.write16(gf1reg::kCurrentVolume, volume);
  card.write16(gf1reg::kFrequency, frequency);
  card.write8(gf1reg::kVoiceControl, voiceStartControl(s.loopMode, data16));
  card.delay(Gf1Registers::kShortDelay);
}

void StopVoice(ModulePlayer& p, std::uint16_t voice) {
  if (!isVoice(voice)) return;
  InterruptsOff off(p.machine);
  Gf1Registers card(p.machine, p.card.cardPort);
  card.stopVoice(static_cast<std::uint8_t>(voice));
}

}  // namespace zv::player
