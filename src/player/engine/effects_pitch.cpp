// Pitch effects: arpeggio, portamentos up and down (plain, fine, extra
// fine), tone portamento, glissando and finetune. They move the pitch only
// through periodDelta (a negative offset raises the pitch in both frequency
// modes); the voice update turns it into the period and keeps the limits.
#include <algorithm>
#include <cstdlib>

#include "player/engine/effect_families.h"
#include "player/engine/pitch.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

ChannelState& channelOf(ModulePlayer& p, const EffectCall& call) { return p.channels[call.channel]; }

void memoryOnly(ModulePlayer& p, const EffectCall& call) { applyEffectMemory(p, call); }

// --- arpeggio

// The note n semitones above the channel's pitch, never above octave 9
// semitone 11; its frequency ignores the fine pitch and the frequency mode.
std::uint16_t arpeggioFrequency(const ModulePlayer& p, const ChannelState& c, unsigned n) {
  unsigned s = c.pitchSemitone + n;
  unsigned o = c.pitchOctave;
  while (s >= 12) {
    if (o >= kTopOctave) {
      s = 11;
      break;
    }
    ++o;
    s -= 12;
  }
  return frequencyOf(p.state.frequencyConstant, periodOf(c.periodFactor, s, 0, o));
}

// A parameter of 0 plays the notes of the channel's last arpeggio again; on
// a channel that has had none there is nothing to play again, and the note
// keeps its own frequency (not frequency 0).
void arpeggioRow(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  if (call.param == 0) {
    if (c.arpFrequency[0] != 0) c.arpActive = 1;
    return;
  }
  c.arpActive = 1;
  c.arpFrequency[0] = c.frequency;
  c.arpFrequency[1] = arpeggioFrequency(p, c, call.param & 0x0F);
  c.arpFrequency[2] = arpeggioFrequency(p, c, call.param >> 4);
}

// --- portamentos

void portaUpLater(ModulePlayer& p, const EffectCall& call) { channelOf(p, call).periodDelta -= call.param * 4; }
void portaDownLater(ModulePlayer& p, const EffectCall& call) { channelOf(p, call).periodDelta += call.param * 4; }

// The fine and extra fine portamentos act once, on the row tick.
void finePortaUp(ModulePlayer& p, const EffectCall& call) {
  channelOf(p, call).periodDelta -= applyEffectMemory(p, call) * 4;
}
void finePortaDown(ModulePlayer& p, const EffectCall& call) {
  channelOf(p, call).periodDelta += applyEffectMemory(p, call) * 4;
}
void extraFinePortaUp(ModulePlayer& p, const EffectCall& call) {
  channelOf(p, call).periodDelta -= applyEffectMemory(p, call);
}
void extraFinePortaDown(ModulePlayer& p, const EffectCall& call) {
  channelOf(p, call).periodDelta += applyEffectMemory(p, call);
}

// --- tone portamento

// The row's note, transposed by the sample's relative note, becomes the
// target in the mode's scale; a row without a note keeps the target.
void tonePortaTarget(ModulePlayer& p, ChannelState& c) {
  if (c.rowNote >= kFirstNonNote) return;
  // transposeUp wraps the semitone by whole octaves, so a note byte with a
  // semitone above 11 still indexes inside the period table's octave.
  const NotePitch written{static_cast<std::uint8_t>(c.rowNote & 0x0F), static_cast<std::uint8_t>(c.rowNote >> 4)};
  const NotePitch t = transposeUp(written, c.relSemitone, c.relOctave);
  c.portaTarget = p.song.linearFrequencies ? (std::uint32_t{t.octave} * 12 + t.semitone) * 64
                                           : periodOf(c.periodFactor, t.semitone, 0, t.octave);
}

void tonePortaRow(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  if (call.param != 0) c.portaSpeed = static_cast<std::uint16_t>(call.param * 4);
  tonePortaTarget(p, c);
}

void tonePortaLater(ModulePlayer& p, const EffectCall& call) { tonePortaStep(p, call.channel); }

// Memory for the volume slide half; the speed stays as the last 03h set it.
void tonePortaVolSlideRow(ModulePlayer& p, const EffectCall& call) {
  applyEffectMemory(p, call);
  tonePortaTarget(p, channelOf(p, call));
}

void tonePortaVolSlideLater(ModulePlayer& p, const EffectCall& call) {
  volumeSlideStep(channelOf(p, call), call.param);
  tonePortaStep(p, call.channel);
}

// --- settings

void glissandoControl(ModulePlayer& p, const EffectCall& call) { channelOf(p, call).glissando = call.param; }

// Finetune n in eighths of a semitone: 0..7 up, 8..15 down (n - 16). The
// table index wraps at 256, so any parameter stays inside the table.
void setFinetune(ModulePlayer& p, const EffectCall& call) {
  const auto index = static_cast<std::uint8_t>(call.param * 16 + 128);
  channelOf(p, call).periodFactor = kPeriodFactorBase / c4RateTable[index];
}

}  // namespace

// Steps by at most portaSpeed and stops exactly on the target. Amiga mode
// compares periods (the target below the period is higher); linear mode
// compares pitch positions (the target above is higher).
void tonePortaStep(ModulePlayer& player, std::size_t channel) {
  ChannelState& c = player.channels[channel];
  const std::int64_t speed = c.portaSpeed;
  if (player.song.linearFrequencies) {
    const auto current =
        static_cast<std::uint16_t>((c.pitchOctave * 12 + c.pitchSemitone) * 64 + c.pitchFine);
    const std::int64_t distance = std::int64_t{c.portaTarget} - current;
    const auto step = static_cast<std::int32_t>(std::min(speed, std::abs(distance)));
    c.periodDelta += distance >= 0 ? -step : step;
    return;
  }
  if (c.portaTarget == c.period) return;
  const std::int64_t distance = std::int64_t{c.portaTarget} - c.period;
  const auto step = static_cast<std::int32_t>(std::min(speed, std::abs(distance)));
  c.periodDelta += distance < 0 ? -step : step;
}

void installPitchEffects(EffectTable& rowTick, EffectTable& laterTick) {
  rowTick[fx::kArpeggio] = &arpeggioRow;
  rowTick[fx::kPortaUp] = &memoryOnly;
  laterTick[fx::kPortaUp] = &portaUpLater;
  rowTick[fx::kPortaDown] = &memoryOnly;
  laterTick[fx::kPortaDown] = &portaDownLater;
  rowTick[fx::kTonePorta] = &tonePortaRow;
  laterTick[fx::kTonePorta] = &tonePortaLater;
  rowTick[fx::kTonePortaVolSlide] = &tonePortaVolSlideRow;
  laterTick[fx::kTonePortaVolSlide] = &tonePortaVolSlideLater;
  rowTick[fx::kFinePortaUp] = &finePortaUp;
  rowTick[fx::kFinePortaDown] = &finePortaDown;
  rowTick[fx::kExtraFinePortaUp] = &extraFinePortaUp;
  rowTick[fx::kExtraFinePortaDown] = &extraFinePortaDown;
  rowTick[fx::kGlissando] = &glissandoControl;
  rowTick[fx::kSetFinetune] = &setFinetune;
}

}  // namespace zv::player
