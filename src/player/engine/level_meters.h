#pragma once
// The level meters: every interrupt each used channel's meter clock
// advances; every 16th step the level falls by one, and at 96 the clock
// starts over and the note no longer counts as just started. All used
// channels step together, so the interrupt only counts the steps
// (PlayerState::meterSteps) and the channels take them when their meters are
// read or written: the engine brings them up to date first, and readers
// outside it see them through channelMeters.
#include <cstddef>
#include <cstdint>

namespace zv::player {

struct ModulePlayer;
struct ChannelState;

// A channel's meter fields as they stand with every counted step taken.
struct ChannelMeters {
  std::uint8_t level = 0;
  std::uint8_t levelClock = 0;
  std::uint8_t noteStarted = 0;
};

// The meters after n more steps from m.
ChannelMeters stepMeters(ChannelMeters m, std::uint32_t n);

// Channel k's meters as of now; k below the 32 records.
ChannelMeters channelMeters(const ModulePlayer& player, std::size_t k);

// Has every used channel take the counted steps, leaving none counted.
void catchUpMeters(ModulePlayer& player);

}  // namespace zv::player
