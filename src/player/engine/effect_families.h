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
//   effects_retrigger.cpp   multi retrigger, note cut, note delay, sample offset, envelope position
void installVolumeEffects(EffectTable& rowTick, EffectTable& laterTick);
void installPitchEffects(EffectTable& rowTick, EffectTable& laterTick);
void installModulationEffects(EffectTable& rowTick, EffectTable& laterTick);
void installFlowEffects(EffectTable& rowTick, EffectTable& laterTick);
void installTimingEffects(EffectTable& rowTick, EffectTable& laterTick);
void installRetriggerEffects(EffectTable& rowTick, EffectTable& laterTick);

}  // namespace zv::player
