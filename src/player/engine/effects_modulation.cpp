#include "player/engine/effect_families.h"

namespace zv::player {

void installModulationEffects(EffectTable&, EffectTable&) {}

}  // namespace zv::player
