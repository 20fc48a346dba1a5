/*
 * Pins the values the engine starts from: the frequency constant for a voice count, the end points
 * and rising order of the volume curve, and the fields of a freshly built PlayerState.
 */
#include "player/engine/player_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zv::player {
namespace {

TEST(FrequencyConstants, FollowTheVoiceCount) {
  // Counts from 0 to 14 share one constant, matching a card that runs at least 14 voices; the
  // first step up comes at 15.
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
  // The curve starts at 4000h, but a new state's own table is all zeros, so a zero first entry
  // means it has not been filled yet.
  PlayerState state;
  EXPECT_TRUE(std::all_of(state.scaledVolume.begin(), state.scaledVolume.end(), [](std::uint16_t v) { return v == 0; }));
}

TEST(PlayerState, ImageHasNothingInstalled) {
  const PlayerState state;
  EXPECT_EQ(state.handlerInstalled, 0);
  EXPECT_TRUE(state.previousHandler.isNull());
  EXPECT_TRUE(state.tickHandler.isNull());
  EXPECT_EQ(state.interruptCount, 0u);
  EXPECT_EQ(state.interruptRate, 1250);
  EXPECT_EQ(state.vibratoTable, 0);  // the sine
  EXPECT_EQ(state.tremoloTable, 0);
  EXPECT_EQ(state.globalVolume, 64);
  EXPECT_EQ(state.channelMask, 0xFFFFFFFFu);
  EXPECT_EQ(state.panEffectsEnabled, 1);
  EXPECT_EQ(state.speedZeroEnds, 1);
}

}  // namespace
}  // namespace zv::player
