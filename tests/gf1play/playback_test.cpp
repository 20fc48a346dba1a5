// A run of a song that gives the card nothing to play: no channel in use
// (every S3M channel of a kind the loader skips, or patterns with nothing
// in them). The engine is not started and the song ends where it begins;
// the reason names what the load skipped.
#include "gf1play/playback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../case_names.h"
#include "../player/loader_rig.h"
#include "../player/s3m_builder.h"
#include "../player/xm_builder.h"
#include "gf1play/song_report.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

using zv::testing::LoaderRig;
using zv::testing::S3mCell;

// Notes on S3M channels 0 and 1, whose settings the case gives (the rest unused).
std::vector<std::uint8_t> s3mWithSettings(std::vector<std::uint8_t> settings) {
  zv::testing::S3mSong s;
  s.channelSettings.fill(0xFF);
  std::copy(settings.begin(), settings.end(), s.channelSettings.begin());
  zv::testing::S3mInstrument adlib;
  adlib.type = 2;
  s.instruments = {adlib};
  s.patterns = {{zv::testing::packS3mPattern({S3mCell{0, 0, 0x40, 1}, S3mCell{0, 1, 0x44, 1}}), {}, false}};
  return zv::testing::buildS3m(s);
}

// Four channels and one empty pattern.
std::vector<std::uint8_t> emptyXm() {
  zv::testing::XmSong s;
  s.patterns = {zv::testing::XmPattern{64, {}, 9}};
  return zv::testing::buildXm(s);
}

struct SilentCase {
  const char* what;
  std::function<std::vector<std::uint8_t>()> module;
  const char* reason;
};

class NothingToPlay : public ::testing::TestWithParam<SilentCase> {};

TEST_P(NothingToPlay, EndsTheSongAtItsStart) {
  LoaderRig rig;
  rig.write("song.mod", GetParam().module());
  ASSERT_EQ(rig.load("song.mod"), zv::player::kLoaded);
  ASSERT_EQ(zv::player::GetChannelCount(rig.player), 0);
  EXPECT_EQ(nothingToPlay(rig.player), GetParam().reason);

  Options o;
  int rows = 0;
  {
    Playback playback(rig.pc.machine, rig.player, o);
    playback.onRow = [&](const RowTick&) { ++rows; };
    playback.start();
    EXPECT_FALSE(rig.player.state.handlerInstalled) << "the engine is not started";
    EXPECT_TRUE(playback.finished());
    EXPECT_TRUE(playback.songEnded());
    EXPECT_EQ(playback.endTime(), playback.startTime());
    EXPECT_EQ(playback.progress(), 1.0);
    bool stepped = false;
    playback.runInVirtualTime(1, [&] { return stepped = true; });
    EXPECT_FALSE(stepped) << "no time passes";
    playback.stop();
  }
  EXPECT_EQ(rows, 0);
  zv::player::FreeSong(rig.player);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToPlay,
    ::testing::Values(
        SilentCase{"an S3M of FM channels only", [] { return s3mWithSettings({16, 24}); },
                   "the module has no channel this card can play (the load skipped 2 FM channels, which the card "
                   "cannot play)"},
        SilentCase{"an S3M of FM and disabled channels",
                   [] { return s3mWithSettings({16, 0x81}); },
                   "the module has no channel this card can play (the load skipped 1 FM channel, which the card "
                   "cannot play; 1 channel the file marks disabled)"},
        SilentCase{"an XM of empty patterns", emptyXm,
                   "the module has no channel this card can play (nothing in its patterns is on its 4 channels)"}),
    zv::names::ByWhat{});

TEST(Playback, ASongWithAChannelPlays) {
  LoaderRig rig;
  rig.write("song.s3m", s3mWithSettings({16, 8}));
  ASSERT_EQ(rig.load("song.s3m"), zv::player::kLoaded);
  EXPECT_EQ(nothingToPlay(rig.player), "");
  Options o;
  {
    Playback playback(rig.pc.machine, rig.player, o);
    playback.start();
    EXPECT_TRUE(rig.player.state.handlerInstalled);
    EXPECT_FALSE(playback.finished());
    playback.stop();
  }
  zv::player::FreeSong(rig.player);
}

}  // namespace
}  // namespace gf1play
