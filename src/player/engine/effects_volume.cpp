#include "player/engine/effect_families.h"

namespace zv::player {

void installVolumeEffects(EffectTable&, EffectTable&) {}

}  // namespace zv::player
