// Speed and tempo. E0x/S0x and EFx/SFx carry no action on this card and
// keep the empty handler.
#include "player/engine/effect_families.h"
#include "player/engine/player_start.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// Tempos up to 32 are ignored: a file's F20 (or T20) changes nothing.
constexpr std::uint8_t kTopIgnoredBpm = 32;
constexpr std::uint8_t kSongEnded = 0xFF;

// 0Eh: the tempo; it takes effect at the next interrupt through tickStep.
void setBpm(ModulePlayer& p, const EffectCall& call) {
  if (call.param <= kTopIgnoredBpm) return;
  p.state.bpm = call.param;
  p.state.songBpm = call.param;
  computeTickStep(p, call.param);
}

// 0Fh: ticks per row, counted from this row's row tick. Speed 0 freezes the
// song on its row (later ticks go on) and marks its end for the host, unless
// the host asked for speed 0 to be ignored.
void setSpeed(ModulePlayer& p, const EffectCall& call) {
  PlayerState& s = p.state;
  if (call.param == 0) {
    if (s.speedZeroEnds == 0) return;
    s.songLoopCount = kSongEnded;
  }
  s.speed = call.param;
  s.songSpeed = call.param;
  s.tickCountdown = call.param;
}

}  // namespace

void installTimingEffects(EffectTable& rowTick, EffectTable&) {
  rowTick[fx::kSetBpm] = &setBpm;
  rowTick[fx::kSetSpeed] = &setSpeed;
}

}  // namespace zv::player
