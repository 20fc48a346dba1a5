#include "player/engine/level_meters.h"

#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint32_t kFallInterval = 16;
constexpr std::uint32_t kClockPeriod = 96;  // a multiple of kFallInterval
static_assert(kClockPeriod % kFallInterval == 0);

// One interrupt's step.
void stepOnce(ChannelMeters& m) {
  ++m.levelClock;
  if (m.levelClock % kFallInterval != 0) return;
  if (m.level != 0) --m.level;
  if (m.levelClock >= kClockPeriod) {
    m.levelClock = 0;
    m.noteStarted = 0;
  }
}

ChannelMeters metersOf(const ChannelState& c) { return {c.level, c.levelClock, c.noteStarted}; }

// The steps counted that channel c has not taken.
std::uint32_t stepsDue(const ModulePlayer& p, const ChannelState& c) { return p.state.meterSteps - c.meterStamp; }

}  // namespace

ChannelMeters stepMeters(ChannelMeters m, std::uint32_t n) {
  // A clock put at or past the period by hand steps singly until it wraps.
  for (; n != 0 && m.levelClock >= kClockPeriod; --n) stepOnce(m);
  if (n == 0) return m;
  // Below the period the clock runs as a count from which the wraps at 96
  // are taken out; a fall at every multiple of 16 on the way.
  const std::uint64_t clock = m.levelClock;
  const std::uint64_t end = clock + n;
  const std::uint64_t falls = end / kFallInterval - clock / kFallInterval;
  m.level = falls >= m.level ? 0 : static_cast<std::uint8_t>(m.level - falls);
  m.levelClock = static_cast<std::uint8_t>(end % kClockPeriod);
  if (end >= kClockPeriod) m.noteStarted = 0;
  return m;
}

ChannelMeters channelMeters(const ModulePlayer& p, std::size_t k) {
  const ChannelState& c = p.channels[k];
  return k < usedChannels(p) ? stepMeters(metersOf(c), stepsDue(p, c)) : metersOf(c);
}

void catchUpChannel(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  const std::uint32_t n = stepsDue(p, c);
  if (n == 0) return;
  const ChannelMeters m = stepMeters(metersOf(c), n);
  c.level = m.level;
  c.levelClock = m.levelClock;
  c.noteStarted = m.noteStarted;
  c.meterStamp = p.state.meterSteps;
}

void catchUpMeters(ModulePlayer& p) {
  for (std::size_t k = 0; k < usedChannels(p); ++k) catchUpChannel(p, k);
  // Records beyond the used ones take no steps; their stamps start over too,
  // so that a record a later song uses is due none.
  p.state.meterSteps = 0;
  for (ChannelState& c : p.channels) c.meterStamp = 0;
}

}  // namespace zv::player
