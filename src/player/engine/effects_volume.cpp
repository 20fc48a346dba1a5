// Volume, global volume and panning: set, slides and fine slides.
#include <algorithm>

#include "player/engine/effect_families.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint8_t kTopPan = 255;

std::uint8_t highNibble(std::uint8_t v) { return v >> 4; }
std::uint8_t lowNibble(std::uint8_t v) { return v & 0x0F; }

ChannelState& channelOf(ModulePlayer& p, const EffectCall& call) { return p.channels[call.channel]; }

// A volume byte's slide of 0 does nothing at all; a row effect's parameter
// of 0 comes from the channel's memory.
bool slideParam(ModulePlayer& p, const EffectCall& call, std::uint8_t& param) {
  param = applyEffectMemory(p, call);
  return !(call.fromVolumeByte && param == 0);
}

// --- volume

void setVolume(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = channelOf(p, call);
  c.volume = c.baseVolume = std::min<std::uint16_t>(call.param, kTopVolume);
}

// Songs with fast slides (S3M's old rule) also slide on the row tick.
void volumeSlideRow(ModulePlayer& p, const EffectCall& call) {
  std::uint8_t param = 0;
  if (!slideParam(p, call, param)) return;
  if (p.song.fastVolumeSlides == 1) volumeSlideStep(channelOf(p, call), param);
}

void volumeSlideLater(ModulePlayer& p, const EffectCall& call) {
  if (call.fromVolumeByte && call.param == 0) return;
  volumeSlideStep(channelOf(p, call), call.param);
}

void fineVolumeUp(ModulePlayer& p, const EffectCall& call) {
  std::uint8_t param = 0;
  if (!slideParam(p, call, param)) return;
  ChannelState& c = channelOf(p, call);
  c.volume = c.baseVolume = static_cast<std::uint16_t>(std::min(c.volume + param, int{kTopVolume}));
}

void fineVolumeDown(ModulePlayer& p, const EffectCall& call) {
  std::uint8_t param = 0;
  if (!slideParam(p, call, param)) return;
  ChannelState& c = channelOf(p, call);
  c.volume = c.baseVolume = static_cast<std::uint16_t>(std::max(c.volume - param, 0));
}

// --- global volume

void setGlobalVolume(ModulePlayer& p, const EffectCall& call) {
  p.state.globalVolume = std::min<std::uint16_t>(call.param, kTopVolume);
}

void memoryOnly(ModulePlayer& p, const EffectCall& call) { applyEffectMemory(p, call); }

// Up by x, or when x is 0 down by y: the high nibble wins.
void globalVolumeSlideLater(ModulePlayer& p, const EffectCall& call) {
  std::uint16_t& g = p.state.globalVolume;
  const std::uint8_t up = highNibble(call.param);
  g = up != 0 ? static_cast<std::uint16_t>(std::min(g + up, int{kTopVolume}))
              : static_cast<std::uint16_t>(std::max(g - lowNibble(call.param), 0));
}

// --- panning (the control interface can switch the panning effects off)

void setPanning(ModulePlayer& p, const EffectCall& call) {
  if (p.state.panEffectsEnabled != 0) channelOf(p, call).pan = call.param;
}

// Right by x, or when x is 0 left by y: the high nibble wins.
void panningSlideLater(ModulePlayer& p, const EffectCall& call) {
  if (p.state.panEffectsEnabled == 0) return;
  std::uint8_t& pan = channelOf(p, call).pan;
  const std::uint8_t right = highNibble(call.param);
  pan = right != 0 ? static_cast<std::uint8_t>(std::min(pan + right, int{kTopPan}))
                   : static_cast<std::uint8_t>(std::max(pan - lowNibble(call.param), 0));
}

}  // namespace

void volumeSlideStep(ChannelState& c, std::uint8_t param) {
  const std::uint8_t down = lowNibble(param);
  c.volume = down != 0 ? static_cast<std::uint16_t>(std::max(c.volume - down, 0))
                       : static_cast<std::uint16_t>(std::min(c.volume + highNibble(param), int{kTopVolume}));
  c.baseVolume = c.volume;
}

void installVolumeEffects(EffectTable& rowTick, EffectTable& laterTick) {
  rowTick[fx::kVolumeSlide] = &volumeSlideRow;
  laterTick[fx::kVolumeSlide] = &volumeSlideLater;
  rowTick[fx::kSetVolume] = &setVolume;
  rowTick[fx::kFineVolumeUp] = &fineVolumeUp;
  rowTick[fx::kFineVolumeDown] = &fineVolumeDown;
  rowTick[fx::kSetGlobalVolume] = &setGlobalVolume;
  rowTick[fx::kGlobalVolumeSlide] = &memoryOnly;
  laterTick[fx::kGlobalVolumeSlide] = &globalVolumeSlideLater;
  rowTick[fx::kSetPanning] = &setPanning;
  rowTick[fx::kPanningSlide] = &memoryOnly;
  laterTick[fx::kPanningSlide] = &panningSlideLater;
}

}  // namespace zv::player
