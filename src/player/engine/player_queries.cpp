// The playback queries: position, tempo and loudness, and one field of a
// channel's state each. Each is one load, or for a level meter the channel's
// fields and the steps counted since (nothing between lets the interrupt in),
// so none keeps the interrupt out.
// A channel index beyond the 32 records, and an order beyond the song, give 0.
#include <algorithm>

#include "player/engine/level_meters.h"
#include "player/engine/player_control.h"
#include "player/engine/tick_engine.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

template <class T, class Field>
T channelField(const ModulePlayer& p, std::uint16_t channel, Field field) {
  return channel < kMaxChannels ? static_cast<T>(p.channels[channel].*field) : T{0};
}

}  // namespace

std::uint8_t GetRow(const ModulePlayer& p) { return static_cast<std::uint8_t>(p.state.currentRow); }

std::uint16_t GetPatternRows(const ModulePlayer& p, std::uint16_t order) {
  if (order >= std::min<std::size_t>(p.song.songLength, kMaxOrders)) return 0;
  return static_cast<std::uint16_t>(p.song.patternLastRow[p.song.orderList[order]] + 1);
}

std::uint16_t GetOrder(const ModulePlayer& p) {
  return p.state.nextOrder == 0 ? 0 : static_cast<std::uint16_t>(p.state.nextOrder - 1);
}

// Before any row (nextOrder 0) and beyond the order list: the first order's
// pattern, as the row fetch reads it there.
std::uint8_t GetPattern(const ModulePlayer& p) {
  return orderPattern(p, static_cast<std::uint16_t>(p.state.nextOrder - 1));
}

std::uint16_t GetGlobalVolume(const ModulePlayer& p) { return p.state.globalVolume; }
std::uint16_t GetMasterVolume(const ModulePlayer& p) { return p.state.masterVolume; }
std::uint16_t GetSpeed(const ModulePlayer& p) { return p.state.speed; }
std::uint16_t GetBpm(const ModulePlayer& p) { return p.state.bpm; }

std::uint16_t GetPlayTime(const ModulePlayer& p) {
  const std::uint16_t rate = p.state.interruptRate;
  if (rate == 0) return 0;
  return static_cast<std::uint16_t>(p.state.interruptCount / rate);
}

std::uint32_t GetInterruptCount(const ModulePlayer& p) { return p.state.interruptCount; }
std::uint8_t GetLoopCount(const ModulePlayer& p) { return p.state.songLoopCount; }

std::uint8_t GetChannelNote(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint8_t>(p, k, &ChannelState::noteSemitone);
}
std::uint8_t GetChannelOctave(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint8_t>(p, k, &ChannelState::noteOctave);
}
std::uint16_t GetChannelVolume(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint16_t>(p, k, &ChannelState::volume);
}
std::uint8_t GetChannelEffect(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint8_t>(p, k, &ChannelState::effect);
}
std::uint8_t GetChannelParam(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint8_t>(p, k, &ChannelState::effectParam);
}
std::uint16_t GetChannelInstrument(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint16_t>(p, k, &ChannelState::instrument);
}
std::uint16_t GetChannelSample(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint16_t>(p, k, &ChannelState::sample);
}
std::uint8_t GetChannelLevel(const ModulePlayer& p, std::uint16_t k) {
  return k < kMaxChannels ? channelMeters(p, k).level : std::uint8_t{0};
}
std::uint8_t GetChannelNoteStarted(const ModulePlayer& p, std::uint16_t k) {
  return k < kMaxChannels ? channelMeters(p, k).noteStarted : std::uint8_t{0};
}
std::uint16_t GetChannelPan(const ModulePlayer& p, std::uint16_t k) {
  return channelField<std::uint16_t>(p, k, &ChannelState::finalPan);
}
std::uint8_t GetChannelMuted(const ModulePlayer& p, std::uint16_t k) {
  return k < kMaxChannels && !(p.state.channelMask >> k & 1u) ? 1 : 0;
}

}  // namespace zv::player
