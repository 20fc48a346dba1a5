#pragma once
// The level meters: every interrupt each used channel's meter clock
// advances; every 16th step the level falls by one, and at 96 the clock
// starts over and the note no longer counts as just started. The interrupt
// only counts the steps (PlayerState::meterSteps); a channel takes the ones
// it has not (those past its meterStamp) when its meters are read or set.
// The engine brings a channel up to date before it sets the clock or a
// level other than 0, and readers see the meters through channelMeters.
// Setting the start mark or the level to 0 needs no catching up: the steps
// only ever lower them.
#include <cstddef>
#include <cstdint>

namespace zv::player {

struct ModulePlayer;

// The step count at which the interrupt has every channel catch up and
// starts the count over.
constexpr std::uint32_t kMeterStepsRestart = 1u << 30;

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

// Has used channel k take its counted steps.
void catchUpChannel(ModulePlayer& player, std::size_t k);

// Has every used channel take its counted steps, and starts the count over.
void catchUpMeters(ModulePlayer& player);

}  // namespace zv::player
