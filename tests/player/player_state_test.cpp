#include "player/engine/player_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::player {
namespace {

TEST(FrequencyConstants, FollowTheVoiceCount) {
  for (std::uint32_t channels = 0; channels <= 14; ++channels) EXPECT_EQ(frequencyConstantFor(channels), 332528u);
  EXPECT_EQ(frequencyConstantFor(15), 355935u);
  EXPECT_EQ(frequencyConstantFor(32), 759819u);
  EXPECT_EQ(frequencyConstantFor(200), 759819u);  // never beyond the table
  EXPECT_EQ(frequencyConstantFor(14) / 1712, 194u);  // C-4 of an 8363 Hz sample
  EXPECT_TRUE(std::is_sorted(frequencyConstants.begin(), frequencyConstants.end()));
}

TEST(VolumeCurve, RisesFromSilenceToFull) {
  EXPECT_EQ(volumeCurve.front(), 0x4000);
  EXPECT_EQ(volumeCurve[128], 0xE7E0);
  EXPECT_EQ(volumeCurve.back(), 0xF7F0);
  EXPECT_TRUE(std::is_sorted(volumeCurve.begin(), volumeCurve.end()));
  PlayerState state;
  EXPECT_TRUE(std::all_of(state.scaledVolume.begin(), state.scaledVolume.end(), [](std::uint16_t v) { return v == 0; }));
}

}  // namespace
}  // namespace zv::player
