// The effects that restart, cut or hold back the channel's note within its
// row: multi retrigger, note cut and note delay.
#include <algorithm>

#include "player/engine/effect_families.h"
#include "player/engine/level_meters.h"
#include "player/engine/pitch.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint8_t kDelayKeepsVolume = 0x80;  // note delay: the row's instrument volume acts at once
constexpr std::uint8_t kDelayTicksMask = 0x7F;
constexpr std::uint8_t kDelayedPhase = 128;

std::uint16_t louder(std::uint16_t v, int by) { return static_cast<std::uint16_t>(std::min(v + by, int{kTopVolume})); }
std::uint16_t quieter(std::uint16_t v, int by) { return static_cast<std::uint16_t>(std::max(v - by, 0)); }

// The multi retrigger's volume change x at each restart.
std::uint16_t retriggerVolume(std::uint16_t v, std::uint8_t x) {
  switch (x) {
    case 0x1: return quieter(v, 1);
    case 0x2: return quieter(v, 2);
    case 0x3: return quieter(v, 4);
    case 0x4: return quieter(v, 8);
    case 0x5: return quieter(v, 16);
    case 0x6: return static_cast<std::uint16_t>(v * 2 / 3);
    case 0x7: return static_cast<std::uint16_t>(v / 2);
    case 0x9: return louder(v, 1);
    case 0xA: return louder(v, 2);
    case 0xB: return louder(v, 4);
    case 0xC: return louder(v, 8);
    case 0xD: return louder(v, 16);
    case 0xE: return louder(0, v * 3 / 2);
    case 0xF: return louder(0, v * 2);
    default: return v;  // 0 and 8: unchanged
  }
}

// Every y ticks (every tick for y = 0) the sample restarts from its start
// and the volume changes by x. A parameter of 0 takes the channel's memory
// without storing it back.
void retriggerStep(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  const std::uint8_t param = call.param != 0 ? call.param : c.effectMemory;
  ++c.retrigCount;
  if (c.retrigCount < (param & 0x0F)) return;
  c.retrigCount = 0;
  c.voiceCommand = kVoiceLoadAndStart;
  c.volume = retriggerVolume(c.volume, static_cast<std::uint8_t>(param >> 4));
  c.baseVolume = c.volume;
}

// 19h on the row tick: a retrigger continued from the previous row counts
// through this row tick too; a new one leaves the start to the row's note.
void retriggerRow(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  if (c.prevEffect == fx::kMultiRetrigger) retriggerStep(p, call);
  c.baseVolume = c.volume;
}

// 1Ch: silent from later tick t of the row on, cut again on every later
// tick; baseVolume keeps the level. EC0 cuts nothing.
void noteCut(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  if (call.param != 0 && c.rowTick >= call.param) c.volume = 0;
}

// 1Dh on the row tick: the note step has taken the row's instrument and its
// volume; without bit 7 that volume waits for the delayed start.
void noteDelayRow(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  if (!(call.param & kDelayKeepsVolume)) c.volume = c.baseVolume = c.tickStartVolume;
}

// 1Dh on the later ticks: the row's note starts on the first later tick at
// or after tick t, once. It keeps the fine pitch and the tone portamento
// target and is not held to the period limits.
void noteDelayStart(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  if (c.rowTick < (call.param & kDelayTicksMask) || c.rowNote >= kFirstNonNote) return;
  c.noteSemitone = c.rowNote & 0x0F;
  c.noteOctave = c.rowNote >> 4;
  const NotePitch pitch = transposeUp({c.noteSemitone, c.noteOctave}, c.relSemitone, c.relOctave);
  c.pitchSemitone = pitch.semitone;
  c.pitchOctave = pitch.octave;
  c.rowNote = kNoNote;
  if (c.rowVolume <= kTopSetVolume) {
    c.volume = c.baseVolume = c.rowVolume;
  } else if (c.rowInstrument != kNoInstrument) {
    c.volume = c.baseVolume = c.sampleVolume;
  }
  c.vibratoPhase = kDelayedPhase;
  c.tremoloPhase = kDelayedPhase;
  catchUpChannel(p, call.channel);
  c.noteStarted = 1;
  c.levelClock = 0;
  c.period = periodOf(c.periodFactor, c.pitchSemitone, 0, c.pitchOctave);
  c.frequency = frequencyOf(p.state.frequencyConstant, c.period);
  c.voiceCommand = kVoiceLoadAndStart;
}

}  // namespace

void installRetriggerEffects(EffectTable& rowTick, EffectTable& laterTick) {
  rowTick[fx::kMultiRetrigger] = &retriggerRow;
  laterTick[fx::kMultiRetrigger] = &retriggerStep;
  laterTick[fx::kNoteCut] = &noteCut;
  rowTick[fx::kNoteDelay] = &noteDelayRow;
  laterTick[fx::kNoteDelay] = &noteDelayStart;
}

}  // namespace zv::player
