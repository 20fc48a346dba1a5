// Modules shorter than the 1084 bytes a load reads before it knows the
// format: an XM or S3M that small is whole and plays; a file that ends
// inside what its converter takes from the header block, or that could
// only be a MOD (whose signature sits at 1080), is cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "case_names.h"
#include "loader_rig.h"
#include "mod_builder.h"
#include "platform/gf1/gf1_synth.h"
#include "player/player_entry.h"
#include "s3m_builder.h"
#include "xm_builder.h"

namespace zv::player {
namespace {

using testing::LoaderRig;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::int32_t> square(std::size_t n) {
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i % 16 < 8 ? 60 : -60;
  return v;
}

// One channel, one 16-row pattern with a C-4 on row 0, one instrument of one
// looped 32-byte sample: about 700 bytes.
testing::XmSong tinyXm() {
  testing::XmSong s;
  s.channels = 1;
  s.orders = {0};
  testing::XmPattern p;
  p.rows = 16;
  p.packed = {0x83, 49, 1};
  p.packed.insert(p.packed.end(), 15, 0x80);
  s.patterns = {p};
  testing::XmInstrument ins;
  ins.keymap.fill(0);
  testing::XmSample smp;
  smp.values = square(32);
  smp.loopLength = 32;
  smp.loopType = 1;
  ins.samples = {smp};
  s.instruments = {ins};
  return s;
}

// Four channels, one pattern with a C-4 on row 0, one looped sample of 600
// bytes: about 900 bytes.
testing::S3mSong tinyS3m() {
  testing::S3mSong s;
  testing::S3mInstrument ins;
  ins.data.resize(600);
  for (std::size_t i = 0; i < ins.data.size(); ++i) ins.data[i] = i % 16 < 8 ? 0xC0 : 0x40;
  ins.loopEnd = 600;
  ins.flags = 1;
  s.instruments = {ins};
  s.patterns = {testing::S3mPattern{testing::packS3mPattern({testing::S3mCell{0, 0, 0x40, 1}}), {}, false}};
  return s;
}

// An XM whose header ends after its 20 bytes of fields, so that its one
// pattern follows at 80: the 100 orders the header counts, taken from there
// on, run past the file's end (107 bytes).
Bytes xmWithOrdersPastItsEnd() {
  testing::XmSong s = tinyXm();
  s.instruments.clear();
  s.songLength = 100;
  Bytes f = testing::buildXmExact(s);
  f[60] = 20;  // the u32 header size, 276 as built
  f[61] = 0;
  f.erase(f.begin() + 80, f.begin() + 336);
  return f;
}

// A 4-channel MOD of one empty pattern.
testing::ModSong plainMod() {
  testing::ModSong s;
  s.patterns.emplace_back(4);
  return s;
}

// The loudest sample value of the first half second of the song.
int loudestAfterStart(LoaderRig& rig) {
  StartMusic(rig.player, -1, 36, 0);
  rig.pc.machine.waitUntil(rig.pc.machine.now() + 500'000'000);
  StopMusic(rig.player);
  std::vector<std::int16_t> frames;
  rig.pc.gf1.synth().drain(frames);
  int loudest = 0;
  for (std::int16_t v : frames) loudest = std::max(loudest, std::abs(int{v}));
  return loudest;
}

struct WholeCase {
  const char* what;
  std::function<Bytes()> build;
  std::size_t atMost;
};

class ShortWholeModuleTest : public ::testing::TestWithParam<WholeCase> {};

TEST_P(ShortWholeModuleTest, LoadsAndPlays) {
  const Bytes file = GetParam().build();
  ASSERT_LE(file.size(), GetParam().atMost);
  LoaderRig rig;
  rig.write("tiny.mod", file);
  ASSERT_EQ(rig.load("tiny.mod"), kLoaded);
  EXPECT_EQ(rig.player.song.moduleByteSize, file.size());
  EXPECT_GT(loudestAfterStart(rig), 0) << "the note is heard";
  FreeSong(rig.player);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortWholeModuleTest,
                         ::testing::Values(WholeCase{"XM", [] { return testing::buildXmExact(tinyXm()); }, 720},
                                           WholeCase{"S3M", [] { return testing::buildS3mExact(tinyS3m()); }, 920}),
                         names::ByWhat{});

struct CutCase {
  const char* what;
  std::function<Bytes()> build;
};

Bytes cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

class ShortCutModuleTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(ShortCutModuleTest, IsAReadError) {
  LoaderRig rig;
  rig.write("cut.mod", GetParam().build());
  EXPECT_EQ(rig.load("cut.mod"), kReadError);
  EXPECT_EQ(rig.player.song.moduleByteSize, 0u);
  FreeSong(rig.player);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortCutModuleTest,
    ::testing::Values(
        CutCase{"an empty file", [] { return Bytes{}; }},
        CutCase{"a MOD of 1083 bytes", [] { return cut(testing::buildMod(plainMod()), 1083); }},
        CutCase{"bytes with no signature", [] { return Bytes(600, 0x41); }},
        CutCase{"an XM signature alone", [] { return cut(testing::buildXmExact(tinyXm()), 17); }},
        CutCase{"an XM ending before its version", [] { return cut(testing::buildXmExact(tinyXm()), 58); }},
        CutCase{"an XM ending inside its order list",
                [] {
                  testing::XmSong s = tinyXm();
                  s.songLength = 200;
                  s.orders.assign(200, 0);
                  return cut(testing::buildXmExact(s), 200);
                }},
        CutCase{"an XM whose order list runs past its end", xmWithOrdersPastItsEnd},
        CutCase{"an XM ending inside its first pattern", [] { return cut(testing::buildXmExact(tinyXm()), 340); }},
        CutCase{"an S3M ending inside its first 96 bytes", [] { return cut(testing::buildS3mExact(tinyS3m()), 80); }},
        CutCase{"an S3M ending inside its sample", [] { return cut(testing::buildS3mExact(tinyS3m()), 800); }}),
    names::ByWhat{});

// The header buffer keeps the bytes of the load before; none of them is
// taken for the short file's.
TEST(ShortModule, NothingOfTheEarlierFileIsTakenForItsBytes) {
  testing::XmSong longer = tinyXm();
  longer.songLength = 200;
  longer.orders.assign(200, 0);
  LoaderRig rig;
  rig.write("long.xm", testing::buildXm(longer));
  rig.write("song.mod", testing::buildMod(plainMod()));
  rig.write("cut.xm", xmWithOrdersPastItsEnd());
  rig.write("junk.bin", Bytes(600, 0x41));

  ASSERT_EQ(rig.load("long.xm"), kLoaded);
  FreeSong(rig.player);
  EXPECT_EQ(rig.load("cut.xm"), kReadError) << "the order list's end is not the earlier file's";
  FreeSong(rig.player);
  ASSERT_EQ(rig.load("song.mod"), kLoaded);
  FreeSong(rig.player);
  EXPECT_EQ(rig.load("junk.bin"), kReadError) << "the MOD signature at 1080 is not the earlier file's";
  FreeSong(rig.player);
}

}  // namespace
}  // namespace zv::player
