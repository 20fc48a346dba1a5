#include "player/engine/effect_families.h"

namespace zv::player {

void installRetriggerEffects(EffectTable&, EffectTable&) {}

}  // namespace zv::player
