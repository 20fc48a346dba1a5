// The songs of one order list, found in stretches of music as a front that
// goes on between them takes them: the same songs, at the same lengths,
// whatever the stretch, on the run's PC or on one of its own.
#include "gf1play/subsongs.h"

#include <gtest/gtest.h>

#include <vector>

#include "../player/engine/case_name.h"
#include "../player/engine/engine_rig.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

using zv::testing::XmCell;
using zv::testing::XmRow;

constexpr int kChannels = 2;
constexpr std::uint8_t kJump = 0x0B;
constexpr std::uint8_t kSpeed = 0x0F;

// Two songs in one order list: orders 0-1 end in a jump back to order 0
// (B00 on row 7 of order 1), orders 2-3 in a speed-0 stop (F00 on row 3).
std::vector<std::uint8_t> twoSongs() {
  const XmRow note = {{0, XmCell{49, 1}}};
  zv::testing::XmSong s = zv::testing::oneSong(zv::testing::xmPattern(16, {note}, kChannels), kChannels);
  s.patterns.push_back(zv::testing::xmPattern(16, {note, {}, {}, {}, {}, {}, {}, {{1, XmCell{0, 0, 0, kJump, 0}}}},
                                              kChannels));
  s.patterns.push_back(zv::testing::xmPattern(16, {note}, kChannels));
  s.patterns.push_back(zv::testing::xmPattern(16, {note, {}, {}, {{1, XmCell{0, 0, 0, kSpeed, 0}}}}, kChannels));
  s.orders = {0, 1, 2, 3};
  s.songLength = 4;
  return zv::testing::buildXm(s);
}

struct SongsOf {
  std::vector<std::uint16_t> firstOrders;
  std::vector<zv::Nanos> lengths;
  std::vector<bool> ended;
};

SongsOf songsOf(const std::vector<Subsong>& songs) {
  SongsOf s;
  for (const Subsong& song : songs) {
    s.firstOrders.push_back(song.firstOrder);
    s.lengths.push_back(song.length);
    s.ended.push_back(song.ended);
  }
  return s;
}

struct StepCase {
  const char* name;
  int musicMs;
};

class SubsongSearchSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(SubsongSearchSteps, FindWhatTheWholeSearchFinds) {
  zv::testing::LoaderRig whole;
  whole.write("two.xm", twoSongs());
  ASSERT_EQ(whole.load("two.xm"), zv::player::kLoaded);
  const SongsOf expected = songsOf(findSubsongs(whole.pc.machine, whole.player, Options{}));
  ASSERT_EQ(expected.firstOrders, (std::vector<std::uint16_t>{0, 2}));
  EXPECT_EQ(expected.ended, (std::vector<bool>{true, true}));

  zv::testing::LoaderRig rig;
  rig.write("two.xm", twoSongs());
  ASSERT_EQ(rig.load("two.xm"), zv::player::kLoaded);
  SubsongSearch search(rig.pc.machine, rig.player, Options{});
  int steps = 0;
  while (!search.step(GetParam().musicMs)) ASSERT_LT(++steps, 1'000'000);
  const SongsOf stepped = songsOf(search.songs());
  EXPECT_EQ(stepped.firstOrders, expected.firstOrders);
  EXPECT_EQ(stepped.lengths, expected.lengths);
  EXPECT_EQ(stepped.ended, expected.ended);
  EXPECT_TRUE(search.step(GetParam().musicMs)) << "a search that is over stays over";
  EXPECT_EQ(search.songs().size(), 2u);

  // On a PC of its own: the run's machine keeps its clock.
  Options o;
  o.file = (rig.dir / "two.xm").string();
  const zv::Nanos before = rig.pc.machine.now();
  SubsongSearchJob job(o);
  EXPECT_FALSE(job.step(GetParam().musicMs)) << "the first step only loads";
  EXPECT_TRUE(job.songs().empty());
  while (!job.step(GetParam().musicMs)) ASSERT_LT(++steps, 2'000'000);
  EXPECT_TRUE(job.done());
  EXPECT_EQ(songsOf(job.songs()).lengths, expected.lengths);
  EXPECT_EQ(rig.pc.machine.now(), before);
  zv::player::FreeSong(rig.player);
  zv::player::FreeSong(whole.player);
}

INSTANTIATE_TEST_SUITE_P(Stretches, SubsongSearchSteps,
                         ::testing::Values(StepCase{"one_ms", 1}, StepCase{"an_odd_stretch", 37},
                                           StepCase{"a_second", 1000}, StepCase{"longer_than_the_songs", 60'000}),
                         zv::testing::ByName());

TEST(SubsongSearchJob, AFileThatDoesNotLoadHasNoSongs) {
  zv::testing::LoaderRig rig;
  rig.write("notes.txt", std::vector<std::uint8_t>(2000, 'x'));
  Options o;
  o.file = (rig.dir / "notes.txt").string();
  SubsongSearchJob job(o);
  EXPECT_TRUE(job.step(1000));
  EXPECT_TRUE(job.done());
  EXPECT_TRUE(job.songs().empty());
  EXPECT_TRUE(searchSubsongs(o).empty());
}

}  // namespace
}  // namespace gf1play
