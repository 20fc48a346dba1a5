#include "player/engine/effect_families.h"

namespace zv::player {

void installFlowEffects(EffectTable&, EffectTable&) {}

}  // namespace zv::player
