#include "player/engine/effect_families.h"

namespace zv::player {

void installTimingEffects(EffectTable&, EffectTable&) {}

}  // namespace zv::player
