// Modulations: vibrato, fine vibrato, tremolo, tremor and the song-wide
// waveform selects. Vibrato and tremolo read one of the waveform tables at a
// phase that moves on every later tick.
#include <algorithm>

#include "player/engine/effect_families.h"
#include "player/engine/engine_tables.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr unsigned kVibratoShift = 5;
constexpr unsigned kFineVibratoShift = 7;
constexpr unsigned kTremoloShift = 6;
// The effects select the first four tables (sine, ramp down, square,
// random). Bit 2 of the parameter asks, in the trackers, for a waveform that
// does not restart at a note; here every note restarts the phase, so 4..7
// play as 0..3, and higher numbers keep to the four tables the same way.
constexpr std::uint8_t kEffectWaveformMask = 0x03;

std::uint8_t highNibble(std::uint8_t v) { return v >> 4; }
std::uint8_t lowNibble(std::uint8_t v) { return v & 0x0F; }

ChannelState& channelOf(ModulePlayer& p, const EffectCall& call) { return p.channels[call.channel]; }

// A vibrato that begins on this row starts from the sounding pitch: the
// channel's frequency, or for the volume column's vibrato the value last
// sent to the card.
void vibratoStart(ChannelState& c) {
  if (c.prevVibratoActive != 0) return;
  c.vibratoFrequency = c.vibratoActive == 2 ? c.lastFrequency : c.frequency;
}

// --- vibrato

// Each nibble is kept by itself: 4x0 keeps the depth, 40y the speed.
void vibratoRow(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  if (lowNibble(call.param) != 0) c.vibratoDepth = lowNibble(call.param);
  if (highNibble(call.param) != 0) c.vibratoSpeed = static_cast<std::uint8_t>(highNibble(call.param) * 4);
  vibratoStart(c);
}

void vibratoLater(ModulePlayer& p, const EffectCall& call) { vibratoStep(p, call.channel, kVibratoShift); }
void fineVibratoLater(ModulePlayer& p, const EffectCall& call) { vibratoStep(p, call.channel, kFineVibratoShift); }

// The parameter belongs to the volume slide half; the vibrato runs on with
// its own settings.
void vibratoVolSlideRow(ModulePlayer& p, const EffectCall& call) {
  applyEffectMemory(p, call);
  vibratoStart(channelOf(p, call));
}

void vibratoVolSlideLater(ModulePlayer& p, const EffectCall& call) {
  volumeSlideStep(channelOf(p, call), call.param);
  vibratoStep(p, call.channel, kVibratoShift);
}

// --- tremolo

// A non-zero parameter sets both nibbles, a zero one of them included.
void tremoloRow(ModulePlayer& p, const EffectCall& call) {
  if (call.param == 0) return;
  ChannelState& c = channelOf(p, call);
  c.tremoloSpeed = static_cast<std::uint8_t>(highNibble(call.param) * 4);
  c.tremoloDepth = lowNibble(call.param);
}

// Swings the volume around baseVolume, which stays as it is.
void tremoloLater(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  c.tremoloPhase = static_cast<std::uint8_t>(c.tremoloPhase + c.tremoloSpeed);
  const int v = waveformValue(p.state.tremoloTable, c.tremoloPhase);
  const int swing = (v * c.tremoloDepth) >> kTremoloShift;
  c.volume = static_cast<std::uint16_t>(std::clamp(c.baseVolume + swing, 0, int{kTopVolume}));
}

// --- waveform selects: one setting for the whole song

std::uint8_t effectWaveform(std::uint8_t param) { return param & kEffectWaveformMask; }

void vibratoWaveform(ModulePlayer& p, const EffectCall& call) {
  p.state.vibratoWave = call.param;
  p.state.vibratoTable = effectWaveform(call.param);
}

void tremoloWaveform(ModulePlayer& p, const EffectCall& call) {
  p.state.tremoloWave = call.param;
  p.state.tremoloTable = effectWaveform(call.param);
}

// --- tremor: on for x later ticks, off for y, in turn

// A tremor continued from the previous row keeps its phase and count.
void tremorRow(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  if (call.param != 0) {
    c.tremorOnTime = highNibble(call.param);
    c.tremorOffTime = lowNibble(call.param);
  }
  if (c.prevEffect == fx::kTremor) return;
  c.tremorVolume = c.volume;
  c.tremorOn = 1;
  c.tremorCount = 0;
}

// A time of 0 acts as 1: the count has reached it after one tick.
void tremorLater(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  auto count = static_cast<std::uint8_t>(c.tremorCount + 1);
  if (c.tremorOn == 1) {
    c.volume = c.baseVolume = c.tremorVolume;
    if (count >= c.tremorOnTime) {
      count = 0;
      c.tremorOn = 0;
    }
  } else {
    c.volume = c.baseVolume = 0;
    if (count >= c.tremorOffTime) {
      count = 0;
      c.tremorOn = 1;
    }
  }
  c.tremorCount = count;
}

}  // namespace

// The phase moves before it is read, and only on later ticks. The product
// fits 16 bits (256 x 15); the shift rounds toward minus infinity.
void vibratoStep(ModulePlayer& player, std::size_t channel, unsigned shift) {
  ChannelState& c = player.channels[channel];
  c.vibratoPhase = static_cast<std::uint8_t>(c.vibratoPhase + c.vibratoSpeed);
  const int v = waveformValue(player.state.vibratoTable, c.vibratoPhase);
  c.periodDelta += (v * c.vibratoDepth) >> shift;
}

void installModulationEffects(EffectTable& rowTick, EffectTable& laterTick) {
  rowTick[fx::kVibrato] = &vibratoRow;
  laterTick[fx::kVibrato] = &vibratoLater;
  rowTick[fx::kFineVibrato] = &vibratoRow;
  laterTick[fx::kFineVibrato] = &fineVibratoLater;
  rowTick[fx::kVibratoVolSlide] = &vibratoVolSlideRow;
  laterTick[fx::kVibratoVolSlide] = &vibratoVolSlideLater;
  rowTick[fx::kTremolo] = &tremoloRow;
  laterTick[fx::kTremolo] = &tremoloLater;
  rowTick[fx::kVibratoWaveform] = &vibratoWaveform;
  rowTick[fx::kTremoloWaveform] = &tremoloWaveform;
  rowTick[fx::kTremor] = &tremorRow;
  laterTick[fx::kTremor] = &tremorLater;
}

}  // namespace zv::player
