#include "player/engine/effect_families.h"

namespace zv::player {

void installPitchEffects(EffectTable&, EffectTable&) {}

}  // namespace zv::player
