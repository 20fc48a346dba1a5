/*
 * Routes effect codes and volume bytes to their handlers through two tables filled once at
 * start-up. A row's effect goes straight to the table for its tick, while a volume byte is first
 * translated into a code and parameter, so both end in the same handlers. The fromVolumeByte flag
 * is what tells a handler which way it was reached.
 */
#include "player/engine/effect_dispatch.h"

#include "player/engine/effect_families.h"

#include "player/loader/song_data.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

void noEffect(ModulePlayer&, const EffectCall&) {}

struct Tables {
  EffectTable rowTick{};
  EffectTable laterTick{};
};

// The fill comes first because the families set only their own entries; were two to set the same
// one, the later install would win.
Tables buildTables() {
  Tables t;
  t.rowTick.fill(&noEffect);
  t.laterTick.fill(&noEffect);
  installVolumeEffects(t.rowTick, t.laterTick);
  installPitchEffects(t.rowTick, t.laterTick);
  installModulationEffects(t.rowTick, t.laterTick);
  installFlowEffects(t.rowTick, t.laterTick);
  installTimingEffects(t.rowTick, t.laterTick);
  installRetriggerEffects(t.rowTick, t.laterTick);
  installPositionEffects(t.rowTick, t.laterTick);
  return t;
}

// Must stay above the two public tables, which copy from it: objects in one source file are
// initialised in order of definition.
const Tables tables = buildTables();

constexpr std::uint8_t kFirstVolumeCommand = 0x50;
constexpr std::uint8_t kLastVolumeCommand = 0xEF;

bool isVolumeCommand(std::uint8_t v) { return v >= kFirstVolumeCommand && v <= kLastVolumeCommand; }

std::uint8_t times(std::uint8_t n, int factor) { return static_cast<std::uint8_t>(n * factor); }

// The mask keeps the index within the 128 entries, so code 85h runs the handler of 05h.
void dispatch(const EffectTable& table, ModulePlayer& player, const EffectCall& call, std::uint8_t code) {
  table[code & 0x7F](player, call);
}

}  // namespace

// The effect families fill their entries; every other entry does nothing.
const EffectTable rowTickEffects = tables.rowTick;
const EffectTable laterTickEffects = tables.laterTick;

void rowTickEffect(ModulePlayer& player, std::size_t channel, std::uint8_t code, std::uint8_t param) {
  dispatch(rowTickEffects, player, {channel, param, false}, code);
}

void laterTickEffect(ModulePlayer& player, std::size_t channel, std::uint8_t code, std::uint8_t param) {
  dispatch(laterTickEffects, player, {channel, param, false}, code);
}

// Only reads the memory: a non-zero parameter is returned without being stored in effectMemory
// here.
std::uint8_t applyEffectMemory(ModulePlayer& player, const EffectCall& call) {
  if (call.param != 0 || call.fromVolumeByte) return call.param;
  ChannelState& c = player.channels[call.channel];
  c.effectParam = c.effectMemory;
  return c.effectMemory;
}

// High nibble: the command; low nibble n: its amount.
std::optional<VolumeCommand> rowTickVolumeCommand(std::uint8_t v) {
  if (!isVolumeCommand(v)) return std::nullopt;
  const std::uint8_t n = v & 0x0F;
  switch (v >> 4) {
    case 0x5: return VolumeCommand{fx::kVolumeSlide, n};             // slide down
    case 0x6: return VolumeCommand{fx::kVolumeSlide, times(n, 16)};  // slide up
    case 0x7: return VolumeCommand{fx::kFineVolumeDown, n};
    case 0x8: return VolumeCommand{fx::kFineVolumeUp, n};
    // Byte 95h becomes parameter 50h: vibratoRow sets the speed to 5 * 4 = 20 and, the low nibble
    // being 0, keeps the depth.
    case 0x9: return VolumeCommand{fx::kVibrato, times(n, 16)};      // vibrato speed
    case 0xA: return VolumeCommand{fx::kVibrato, n};                 // vibrato depth
    // Factor 17 spreads 0..15 over the whole pan range: 0 gives 0, 8 gives 136, 15 gives 255.
    case 0xB: return VolumeCommand{fx::kSetPanning, times(n, 17)};
    case 0xE: return VolumeCommand{fx::kTonePorta, times(n, 16)};
    default: return std::nullopt;  // C, D: the panning slides act on later ticks only
  }
}

std::optional<VolumeCommand> laterTickVolumeCommand(std::uint8_t v) {
  if (!isVolumeCommand(v)) return std::nullopt;
  const std::uint8_t n = v & 0x0F;
  switch (v >> 4) {
    case 0x5: return VolumeCommand{fx::kVolumeSlide, n};
    case 0x6: return VolumeCommand{fx::kVolumeSlide, times(n, 16)};
    // The later-tick handler takes its depth from the channel, where the row tick put it, and
    // ignores this parameter.
    case 0xA: return VolumeCommand{fx::kVibrato, n};
    case 0xC: return VolumeCommand{fx::kPanningSlide, n};             // left
    case 0xD: return VolumeCommand{fx::kPanningSlide, times(n, 16)};  // right
    case 0xE: return VolumeCommand{fx::kTonePorta, times(n, 16)};
    default: return std::nullopt;  // fine slides, vibrato speed and set panning act on the row tick only
  }
}

void rowTickVolumeEffect(ModulePlayer& player, std::size_t channel) {
  if (auto c = rowTickVolumeCommand(player.channels[channel].rowVolume)) {
    dispatch(rowTickEffects, player, {channel, c->param, true}, c->code);
  }
}

// Translates rowVolume afresh on each call, so nothing about the command is kept between ticks.
void laterTickVolumeEffect(ModulePlayer& player, std::size_t channel) {
  if (auto c = laterTickVolumeCommand(player.channels[channel].rowVolume)) {
    dispatch(laterTickEffects, player, {channel, c->param, true}, c->code);
  }
}

}  // namespace zv::player
