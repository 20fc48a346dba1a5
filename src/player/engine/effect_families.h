#pragma once
// The effects by family. Each family puts its handlers into the two dispatch
// tables (row tick, later ticks); an entry no family fills does nothing.
// The steps that several effects share (a volume slide, a tone portamento,
// a vibrato) belong to one family and are declared here for the others.
#include <cstddef>
#include <cstdint>

#include "player/engine/effect_dispatch.h"

namespace zv::player {

struct ModulePlayer;

//   effects_volume.cpp      volume and global volume, panning: set, slides, fine slides
//   effects_pitch.cpp       arpeggio, portamentos, tone portamento, glissando, finetune
//   effects_modulation.cpp  vibrato, fine vibrato, tremolo, tremor, waveform selects
//   effects_flow.cpp        position jump, pattern break, pattern loop, pattern delay
//   effects_timing.cpp      speed and tempo, E0/EF
//   effects_retrigger.cpp   multi retrigger, note cut, note delay
//   effects_position.cpp    sample offset, envelope position
void installVolumeEffects(EffectTable& rowTick, EffectTable& laterTick);
void installPitchEffects(EffectTable& rowTick, EffectTable& laterTick);
void installModulationEffects(EffectTable& rowTick, EffectTable& laterTick);
void installFlowEffects(EffectTable& rowTick, EffectTable& laterTick);
void installTimingEffects(EffectTable& rowTick, EffectTable& laterTick);
void installRetriggerEffects(EffectTable& rowTick, EffectTable& laterTick);
void installPositionEffects(EffectTable& rowTick, EffectTable& laterTick);

struct ChannelState;

// Shared steps. A volume slide xy: down by y, or when y is 0 up by x, kept
// to 0..64 (effects_volume.cpp).
void volumeSlideStep(ChannelState& c, std::uint8_t param);
// One tick of tone portamento towards portaTarget at portaSpeed
// (effects_pitch.cpp).
void tonePortaStep(ModulePlayer& player, std::size_t channel);
// One tick of vibrato; shift 5 for the vibrato, 7 for the fine vibrato
// (effects_modulation.cpp).
void vibratoStep(ModulePlayer& player, std::size_t channel, unsigned shift);

}  // namespace zv::player
