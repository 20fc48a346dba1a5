/*
 * Builds S3M files from a song description, writes them to the disk of an emulated PC, loads them
 * with the player and compares the song header, the pattern and instrument stores and the sample
 * card's memory with the expected values. Most tests start from smallSong, change one thing and go
 * through Loaded, which builds, writes and loads in its constructor and can unpack single rows
 * again. Tests for refused files, cut files and lack of memory drive LoaderRig directly, because
 * they look at the state before the load or at what remains held after it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "loader_rig.h"
#include "platform/memory_map.h"
#include "player/loader/s3m_loader.h"
#include "s3m_builder.h"

namespace zv::player {
namespace {

using testing::cmd;
using testing::LoaderRig;
using testing::S3mCell;
using testing::S3mInstrument;
using testing::S3mPattern;
using testing::S3mSong;
using Bytes = std::vector<std::uint8_t>;

// The bytes count up from `from` and wrap at 256, so ramp(300, 0x80) holds 0 at index 128. A
// byte's value gives away its position modulo 256, which makes data that arrive shifted on the
// card show up.
Bytes ramp(std::size_t n, std::uint8_t from = 0) {
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(from + i);
  return v;
}

// `rows` is how many rows get packed. Fewer than 64 gives a pattern whose data end early, and an
// empty cell list still packs that many empty rows.
S3mPattern pattern(const std::vector<S3mCell>& cells, int rows = 64) {
  S3mPattern p;
  p.packed = testing::packS3mPattern(cells, rows);
  return p;
}

// Two patterns on four channels (settings 0, 9, 2, 11), one looping and one
// plain sample.
S3mSong smallSong() {
  S3mSong s;
  s.title = "small s3m";
  // FFh ends the order list and is not counted, so the song is three orders long and refers to two
  // patterns.
  s.orders = {0, 1, 0, 0xFF};
  S3mInstrument loop;
  loop.name = "looped";
  loop.data = ramp(1000);
  loop.loopStart = 100;
  // The loop ends 100 bytes before the data do. This keeps the sample's length (1000) and the end
  // of what is played (900) apart in the checks.
  loop.loopEnd = 900;
  loop.flags = 1;
  loop.volume = 50;
  loop.c4Rate = 16726;
  S3mInstrument plain;
  plain.name = "plain";
  plain.data = ramp(300, 0x80);
  s.instruments = {loop, plain};
  // Row 0: C-5 instrument 1 in channel 0, volume 20h in channel 2; row 1: A03 in channel 3.
  s.patterns = {pattern({S3mCell{0, 0, 0x50, 1}, S3mCell{0, 2, -1, 0, 0x20}, S3mCell{1, 3, -1, 0, -1, cmd('A'), 3}}),
                pattern({})};
  return s;
}

// Copies the bytes out of the emulated memory, so a snapshot taken before a load can be compared
// with the same place afterwards.
Bytes storeBytes(const Memory& m, std::uint32_t at, std::size_t n) {
  const auto s = m.span(at, static_cast<std::uint32_t>(n));
  return {s.begin(), s.end()};
}

class S3mLoadTest : public ::testing::TestWithParam<bool> {};

// Loads the same song once by DMA and once by port writes. The song header and both stores must
// come out alike; only the sample addresses on the card depend on the way of uploading.
TEST_P(S3mLoadTest, ConvertsTheWholeSong) {
  const bool dma = GetParam();
  LoaderRig rig;
  const Bytes file = testing::buildS3m(smallSong());
  rig.write("small.s3m", file);
  ASSERT_EQ(rig.load("small.s3m", 0, dma ? 1 : 0), kLoaded);
  const ModulePlayer& p = rig.player;
  const SongHeader& song = p.song;
  const Memory& m = rig.pc.machine.memory();

  EXPECT_EQ(song.formatCode, kFormatS3m);
  EXPECT_STREQ(song.songName.data(), "small s3m");
  EXPECT_EQ(song.songLength, 3);
  EXPECT_EQ(song.patternsReferenced, 2);
  EXPECT_EQ(song.restartPosition, 0);
  EXPECT_EQ(song.fileChannelCount, 4);
  EXPECT_EQ(song.channelCount, 4);
  EXPECT_EQ(song.linearFrequencies, 0);
  EXPECT_EQ(song.portaKeepsSample, 0);
  EXPECT_EQ(song.offsetPastEndSilences, 0);
  EXPECT_EQ(song.tempoMode, 1);
  // The last row is 63 for every pattern number, also for those that the file does not hold, since
  // an S3M pattern has 64 rows.
  EXPECT_EQ(song.patternLastRow[0], 63);
  EXPECT_EQ(song.patternLastRow[255], 63);

  // Pattern 0: row 0 packed byte for byte, row 1 with A03, then 62 empty rows.
  ASSERT_NE(song.patternTable[0], 0u);
  // In the store 0x80 marks a volume and 0x40 an effect, the other way round from the S3M file.
  // Row 0 is 0x20 0x50 0x00 for channel 0 (instrument 1 stored as 0), 0x82 0x20 for channel 2 and
  // a closing 0. Row 1 is 0x43 0x8F 0x03 for channel 3 and its closing 0.
  const Bytes packed{0x20, 0x50, 0x00, 0x82, 0x20, 0x00, 0x43, 0x8F, 0x03, 0x00};
  EXPECT_EQ(storeBytes(m, song.patternTable[0], packed.size()), packed);
  // An empty row takes one byte, its closing 0. Pattern 0 is therefore 10 + 62 = 72 bytes long and
  // pattern 1 follows at once. With 64 bytes for pattern 1 the store holds 136.
  EXPECT_EQ(song.patternTable[1], song.patternTable[0] + packed.size() + 62);
  EXPECT_EQ(p.loader.patternStoreSize, packed.size() + 62 + 64);
  EXPECT_LT(song.patternTable[1] + 64, memory_map::kTransferBuffer);

  // Instruments: head and one sample record each.
  EXPECT_EQ(GetInstrumentCount(p), 2);
  EXPECT_EQ(GetInstrumentStoreSize(p), 2 * instrumentRecordSize(false, 1));
  const InstrumentRecord head = readInstrumentHead(m, GetInstrument(p, 0));
  EXPECT_STREQ(head.name.data(), "looped");
  EXPECT_EQ(head.hasEnvelopes, 0);
  EXPECT_EQ(head.sampleCount, 1);
  const SampleRecord a = readSampleRecord(m, sampleRecordAddress(m, song, 0, 0));
  EXPECT_EQ(a.sampleLength, 1000u);
  EXPECT_EQ(a.loopStart, 100u);
  // The record's end is the loop end, not the data's end. The 100 bytes behind the loop count in
  // sampleLength but are not part of what gets played.
  EXPECT_EQ(a.sampleEnd, 900u);
  EXPECT_EQ(a.loopMode, kLoopForward);
  EXPECT_EQ(a.defaultVolume, 50);
  EXPECT_EQ(a.c4Rate, 16726);
  // 34254848 is 8363 * 4096, so a sample at 8363 Hz has the factor 4096, and this one at twice
  // that rate has 2048.
  EXPECT_EQ(a.periodFactor, 34254848u / 16726);
  EXPECT_EQ(a.samplePan, 128);
  EXPECT_EQ(a.sampleWidth, kWidth8);
  EXPECT_EQ(a.relativeNote, 0);
  // The instrument's name goes into the instrument head, and the name in the sample record stays
  // empty.
  EXPECT_EQ(a.name[0], 0);
  const SampleRecord b = readSampleRecord(m, sampleRecordAddress(m, song, 1, 0));
  EXPECT_EQ(b.sampleEnd, 300u);
  EXPECT_EQ(b.loopMode, kLoopNone);

  // Sample data on the card with the top bit turned, and the end sealed.
  EXPECT_EQ(a.cardAddress, 0u);
  // The first sample takes 900 bytes up to its loop end plus one sealing byte, 901 in all. Port
  // writes put the next sample right behind it, while the DMA upload rounds up to a multiple of
  // 32, which is 928.
  EXPECT_EQ(b.cardAddress, dma ? 928u : 901u);
  const Bytes cardA = rig.card(a.cardAddress, 901);
  EXPECT_EQ(cardA[0], 0x80);
  // Index 899 holds 899 & 0xFF = 0x83 in the file and 0x03 on the card. Turning the top bit makes
  // signed values out of the file's unsigned ones.
  EXPECT_EQ(cardA[899], static_cast<std::uint8_t>((899 & 0xFF) ^ 0x80));
  EXPECT_EQ(cardA[900], cardA[100]) << "a loop's start value behind its end";
  const Bytes cardB = rig.card(b.cardAddress, 301);
  EXPECT_EQ(cardB[0], 0x00);
  // A sample without a loop is sealed by repeating its last value: the file's byte 299 is 0xAB, so
  // both places on the card hold 0x2B.
  EXPECT_EQ(cardB[300], cardB[299]);
  // The sealing byte counts as used memory: 300 + 1 bytes by port writes, rounded up to 320 by
  // DMA. The totals are 901 + 301 = 1202 and 928 + 320 = 1248.
  EXPECT_EQ(GetCardMemoryUsed(p), b.cardAddress + (dma ? 320u : 301u));
  // The module ends where the last sample's data end.
  ASSERT_GT(file.size(), 1084u);
  // The loader's first read takes 1084 bytes whatever the module's size, so this figure says
  // something only for a longer file, as asserted just before.
  EXPECT_EQ(song.moduleByteSize, file.size());
}

INSTANTIATE_TEST_SUITE_P(Uploads, S3mLoadTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Dma" : "PortWrites"; });

}  // namespace
}  // namespace zv::player

namespace zv::player {
namespace {

// Loads the song and returns the rig for inspection.
struct Loaded {
  LoaderRig rig;
  std::uint8_t status = 0;
  Bytes file;
  // A failed load is not reported here. Each test has to check `status` before it looks at the
  // song.
  explicit Loaded(const S3mSong& s, std::uint8_t dma = 1) : file(testing::buildS3m(s)) {
    rig.write("song.s3m", file);
    status = rig.load("song.s3m", 0, dma);
  }
  const SongHeader& song() const { return rig.player.song; }
  const Memory& memory() const { return rig.pc.machine.memory(); }
  // Row r of pattern p, unpacked.
  RowBuffer row(std::uint8_t p, std::uint16_t r) const {
    // A row that cannot be found is returned empty after a failed expectation. An ASSERT is not
    // possible in a function that returns a value, and going on to unpack at address 0 would read
    // unrelated memory.
    RowBuffer out;
    // The end of the pattern store bounds both the search for the row and its unpacking.
    const std::uint32_t end = rig.player.loader.patternStore.end();
    const std::uint32_t at = locatePatternRow(memory(), song(), p, r, end);
    EXPECT_NE(at, 0u) << "pattern " << int{p} << " row " << r;
    if (at) unpackRow(memory(), at, end, out);
    return out;
  }
};

// GoogleTest accepts only letters, digits and underscores in parameter names, so every other
// character becomes an underscore. Two descriptions in one suite must differ in more than
// punctuation, or their names would clash. The cast is needed because isalnum is undefined for
// negative char values.
std::string testName(const char* what) {
  std::string n = what;
  for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

// --- header fields

struct HeaderCase {
  const char* what;
  std::function<void(S3mSong&)> change;
  std::function<void(const SongHeader&)> check;
};

class S3mHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(S3mHeaderTest, Reads) {
  S3mSong s = smallSong();
  GetParam().change(s);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  GetParam().check(l.song());
}

// Several cases sit on a boundary. Tempos up to 20h are replaced by 127, and 21h is the first one
// taken as it stands, giving 33. The top bit of the master volume selects stereo, which is all
// that separates 0xB0 from 0x30. Fast volume slides follow from either flag 0x40 or version 1300h,
// and version 1320h without the flag leaves them off.
INSTANTIATE_TEST_SUITE_P(
    Fields, S3mHeaderTest,
    ::testing::Values(
        HeaderCase{"tempo 20h gives 127", [](S3mSong& s) { s.tempo = 0x20; },
                   [](const SongHeader& h) { EXPECT_EQ(h.initialBpm, 127); }},
        HeaderCase{"tempo 0 gives 127", [](S3mSong& s) { s.tempo = 0; },
                   [](const SongHeader& h) { EXPECT_EQ(h.initialBpm, 127); }},
        HeaderCase{"tempo 21h gives 33", [](S3mSong& s) { s.tempo = 0x21; },
                   [](const SongHeader& h) { EXPECT_EQ(h.initialBpm, 33); }},
        HeaderCase{"speed and global volume", [](S3mSong& s) { s.speed = 3, s.globalVolume = 48; },
                   [](const SongHeader& h) {
                     EXPECT_EQ(h.initialSpeed, 3);
                     EXPECT_EQ(h.initialGlobalVolume, 48);
                   }},
        HeaderCase{"global volume above 64 is 64", [](S3mSong& s) { s.globalVolume = 0x7F; },
                   [](const SongHeader& h) { EXPECT_EQ(h.initialGlobalVolume, 64); }},
        HeaderCase{"stereo", [](S3mSong& s) { s.masterVolume = 0xB0; },
                   [](const SongHeader& h) { EXPECT_EQ(h.panningEnabled, 1); }},
        HeaderCase{"mono", [](S3mSong& s) { s.masterVolume = 0x30; },
                   [](const SongHeader& h) { EXPECT_EQ(h.panningEnabled, 0); }},
        HeaderCase{"full period range", [](S3mSong&) {},
                   [](const SongHeader& h) {
                     EXPECT_EQ(h.maxPeriod, 27392u);
                     EXPECT_EQ(h.minPeriod, 4u);
                   }},
        HeaderCase{"Amiga limits", [](S3mSong& s) { s.flags = 0x10; },
                   [](const SongHeader& h) {
                     EXPECT_EQ(h.maxPeriod, 3424u);
                     EXPECT_EQ(h.minPeriod, 453u);
                   }},
        HeaderCase{"slow volume slides", [](S3mSong& s) { s.version = 0x1320; },
                   [](const SongHeader& h) { EXPECT_EQ(h.fastVolumeSlides, 0); }},
        HeaderCase{"fast volume slides by flag", [](S3mSong& s) { s.flags = 0x40; },
                   [](const SongHeader& h) { EXPECT_EQ(h.fastVolumeSlides, 1); }},
        HeaderCase{"fast volume slides by version 1300h", [](S3mSong& s) { s.version = 0x1300; },
                   [](const SongHeader& h) { EXPECT_EQ(h.fastVolumeSlides, 1); }},
        HeaderCase{"a 28-character title", [](S3mSong& s) { s.title = "abcdefghijklmnopqrstuvwxyz01"; },
                   [](const SongHeader& h) {
                     // The title fills its field completely, so 28 characters are compared by
                     // count and the check does not lean on a terminator.
                     EXPECT_EQ(std::string(h.songName.data(), 28), "abcdefghijklmnopqrstuvwxyz01");
                   }}),
    [](const auto& test) { return testName(test.param.what); });

// --- channel map and start panning

struct ChannelCase {
  const char* what;
  std::vector<std::uint8_t> settings;  // the rest FFh
  std::uint8_t masterVolume;
  std::vector<std::uint8_t> pans;  // empty: no pan values in the file
  std::vector<std::uint8_t> defaultPan;  // of the mapped channels
  std::uint16_t fmSkipped = 0, disabledSkipped = 0;
};

class S3mChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(S3mChannelTest, MapsAndPans) {
  const ChannelCase& c = GetParam();
  S3mSong s = smallSong();
  // FFh marks a channel as unused. Without this fill, smallSong's own settings would add channels
  // behind those that the case lists.
  s.channelSettings.fill(0xFF);
  std::copy(c.settings.begin(), c.settings.end(), s.channelSettings.begin());
  s.masterVolume = c.masterVolume;
  if (!c.pans.empty()) {
    // 0xFC announces pan values in the file. Cases with an empty list leave the flag alone and get
    // their panning from the channel settings.
    s.defaultPanFlag = 0xFC;
    std::copy(c.pans.begin(), c.pans.end(), s.pans.begin());
  }
  // Pattern 0 brings in no events this way, so the results rest on the channel settings and pan
  // values alone.
  s.patterns[0].packed.clear();
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.song().fileChannelCount, c.defaultPan.size());
  const auto& pan = l.song().defaultPan;
  EXPECT_EQ(Bytes(pan.begin(), pan.begin() + static_cast<std::ptrdiff_t>(c.defaultPan.size())), c.defaultPan);
  EXPECT_EQ(GetSkippedChannels(l.rig.player).fm, c.fmSkipped);
  EXPECT_EQ(GetSkippedChannels(l.rig.player).disabled, c.disabledSkipped) << "unused channels (FFh) are not counted";
}

// In stereo, settings 0 to 7 give pan 0 and 8 to 15 give 2; in mono all give 1. A set top bit
// means disabled and is looked at first, so 0x99 counts as disabled and not as FM. Pan values
// apply only with bit 0x20 set and keep that bit and the low nibble: 0xE4 becomes 0x24, while 0x05
// is ignored and its channel keeps pan 2. The 0x2F of an unused channel disappears with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mChannelTest,
    ::testing::Values(
        ChannelCase{"stereo", {0, 1, 0xFF, 8, 9}, 0xB0, {}, {0, 0, 2, 2}},
        ChannelCase{"mono", {0, 1, 0xFF, 8, 9}, 0x30, {}, {1, 1, 1, 1}},
        ChannelCase{"disabled and AdLib channels take no channel and are counted",
                    {0x88, 3, 0x10, 0x1A, 12, 0x83}, 0xB0, {}, {0, 2}, 2, 2},
        ChannelCase{"only FM channels", {16, 17, 18, 19, 20, 21, 22, 23, 24, 0x99}, 0xB0, {}, {}, 9, 1},
        ChannelCase{"pan values go to the channel the S3M channel plays on",
                    {0, 0xFF, 8, 9},
                    0xB0,
                    {0x23, 0x2F, 0x2C, 0x05},
                    {0x23, 0x2C, 2}},
        ChannelCase{"pan values keep only the position", {0, 8}, 0xB0, {0xE4, 0x3A}, {0x24, 0x2A}},
        ChannelCase{"pan values apply in mono songs too", {0, 8}, 0x30, {0x27, 0}, {0x27, 1}}),
    [](const auto& test) { return testName(test.param.what); });

TEST(S3mLoad, EventsOfAnS3mChannelLandOnItsMappedChannel) {
  S3mSong s = smallSong();
  s.channelSettings.fill(0xFF);
  // Used channels are numbered without gaps: S3M channels 0, 1, 3 and 4 become internal channels
  // 0, 1, 2 and 3. Channel 2 stays at FFh and takes no number.
  s.channelSettings[0] = 0, s.channelSettings[1] = 1, s.channelSettings[3] = 8, s.channelSettings[4] = 9;
  s.patterns[0] = pattern({S3mCell{0, 3, 0x41, 2}, S3mCell{0, 2, 0x42, 1}, S3mCell{1, 4, -1, 0, 0x10}});
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  const RowBuffer row0 = l.row(0, 0);
  EXPECT_EQ(row0.cells[2].note, 0x41) << "S3M channel 3 is internal channel 2";
  EXPECT_EQ(row0.cells[2].instrument, 1);
  // The event on S3M channel 2 (note 0x42) must be dropped. If it were stored under its file
  // number, it would collide with channel 3, which now plays there.
  for (std::size_t ch : {0u, 1u, 3u}) EXPECT_EQ(row0.cells[ch], Cell{}) << "S3M channel 2 is disabled";
  EXPECT_EQ(l.row(0, 1).cells[3].volume, 0x10);
  EXPECT_EQ(l.song().channelCount, 4);
}

TEST(S3mLoad, ThirtyTwoChannels) {
  S3mSong s = smallSong();
  std::vector<S3mCell> cells;
  for (int ch = 0; ch < 32; ++ch) {
    // The settings repeat after 16, so two S3M channels share each one. Both must still get an
    // internal channel of their own.
    s.channelSettings[static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(ch % 16);
    cells.push_back(S3mCell{0, ch, 0x40 + ch % 12, 1 + ch % 2, 0x20, cmd('A'), 4});
  }
  s.patterns[0] = pattern(cells);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.song().fileChannelCount, 32);
  EXPECT_EQ(l.song().channelCount, 32);
  const RowBuffer row = l.row(0, 0);
  for (std::size_t ch = 0; ch < 32; ++ch) {
    // Channel 13, for example, has note 0x41, instrument 2 in the file and so 1 in the cell, and
    // setting 13, which puts it on the right with pan 2.
    EXPECT_EQ(row.cells[ch], (Cell{static_cast<std::uint8_t>(0x40 + ch % 12), static_cast<std::uint8_t>(ch % 2),
                                   fx::kSetSpeed, 4, 0x20}))
        << ch;
    EXPECT_EQ(l.song().defaultPan[ch], ch % 16 < 8 ? 0 : 2) << ch;
  }
  EXPECT_EQ(l.rig.player.state.activeVoices, 32);
}

// Pattern 0 still has events in the file, but with no channel mapped all of them are skipped. Both
// patterns are stored nevertheless, at one closing byte per row, 128 bytes together.
TEST(S3mLoad, ASongWithoutChannelsIsSilent) {
  S3mSong s = smallSong();
  s.channelSettings.fill(0xFF);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.song().fileChannelCount, 0);
  EXPECT_EQ(l.song().channelCount, 0);
  EXPECT_EQ(l.rig.player.loader.patternStoreSize, 2u * 64) << "every row is empty";
}

// --- orders and patterns

struct OrderCase {
  const char* what;
  std::vector<std::uint8_t> orders;
  std::vector<std::uint8_t> orderList;
  std::uint16_t patternsReferenced;
};

class S3mOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(S3mOrderTest, Lists) {
  S3mSong s = smallSong();
  s.orders = GetParam().orders;
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  const auto& list = l.song().orderList;
  EXPECT_EQ(l.song().songLength, GetParam().orderList.size());
  EXPECT_EQ(Bytes(list.begin(), list.begin() + l.song().songLength), GetParam().orderList);
  EXPECT_EQ(l.song().patternsReferenced, GetParam().patternsReferenced);
}

// FEh entries vanish from the list, which moves later orders forward, and nothing behind FFh
// counts, not even for the number of patterns. A list without FFh ends with its last entry. With
// markers alone the song has length 0 and still loads.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mOrderTest,
    ::testing::Values(OrderCase{"markers are skipped and FFh ends", {0, 0xFE, 1, 0xFF, 2}, {0, 1}, 2},
                      OrderCase{"no end marker", {1, 0, 1}, {1, 0, 1}, 2},
                      OrderCase{"a pattern the file does not hold", {0, 7, 1, 0xFF}, {0, 7, 1}, 8},
                      OrderCase{"only markers", {0xFE, 0xFE, 0xFF}, {}, 0},
                      OrderCase{"all 256 entries", Bytes(256, 1), Bytes(256, 1), 2}),
    [](const auto& test) { return testName(test.param.what); });

// Pattern 7 is played but is not in the file. Address 0 in the pattern table stands for a pattern
// without stored rows, and its last row is still 63, so it lasts as long as any other.
TEST(S3mLoad, PatternsTheFileDoesNotHoldAreEmpty) {
  S3mSong s = smallSong();
  s.orders = {0, 7, 1, 0xFF};
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.song().patternTable[7], 0u);
  EXPECT_EQ(l.song().patternLastRow[7], 63);
  for (std::size_t p = 2; p < kMaxPatterns; ++p) EXPECT_EQ(l.song().patternTable[p], 0u) << p;
}

struct PatternCase {
  const char* what;
  std::function<void(S3mSong&)> change;
  bool stored;  // pattern 0 has rows in the store
};

class S3mEmptyPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(S3mEmptyPatternTest, PlaysAsEmptyRows) {
  S3mSong s = smallSong();
  GetParam().change(s);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  // A pattern that is not stored has address 0 and no rows to locate, so reading it through
  // Loaded::row would fail. The table entry is all there is to check.
  if (!GetParam().stored) {
    EXPECT_EQ(l.song().patternTable[0], 0u);
    return;
  }
  for (std::uint16_t r = 0; r < 64; ++r) EXPECT_EQ(l.row(0, r).cells, RowBuffer{}.cells) << r;
}

// 0x3041 is 12353, one more than the longest pattern possible: 64 rows of 32 cells at 6 bytes each
// and a closing byte, 64 * 193 = 12352. The last case shows the difference between a missing
// pattern and one with 64 empty rows, which does take up space in the store.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mEmptyPatternTest,
    ::testing::Values(
        PatternCase{"packed length above 12352 is dropped", [](S3mSong& s) { s.patterns[0].lengthField = 0x3041; },
                    false},
        PatternCase{"pointer 0", [](S3mSong& s) { s.patterns[0].nullPointer = true; }, false},
        PatternCase{"64 empty rows", [](S3mSong& s) { s.patterns[0] = pattern({}); }, true}),
    [](const auto& test) { return testName(test.param.what); });

TEST(S3mLoad, PackedDataThatEndEarlyGoOnInTheBytesBehindThem) {
  // Pattern 0's packed length covers its first two rows; the file goes on
  // with rows that belong to it as trackers read it, and then pattern 1.
  S3mSong s = smallSong();
  // Row 2 is packed into the file but lies behind the length set in the next line. Its volume 0x30
  // can arrive only if reading goes on past the stated length.
  s.patterns[0] = pattern({S3mCell{0, 0, 0x40, 1}, S3mCell{2, 1, -1, 0, 0x30}}, 3);
  s.patterns[0].lengthField = 2 + 3 + 1 + 1;  // the length word, C-4 in row 0, the ends of rows 0 and 1
  s.patterns[1] = pattern({S3mCell{0, 0, 0x50, 2}}, 1);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.row(0, 0).cells[0].note, 0x40);
  EXPECT_EQ(l.row(0, 2).cells[1].volume, 0x30);
  // Then the alignment's zero bytes (empty rows) and pattern 1's bytes.
  EXPECT_EQ(l.row(1, 0).cells[0].note, 0x50);
  EXPECT_EQ(l.row(1, 63).cells, RowBuffer{}.cells) << "the file's end leaves the rest empty";
}

TEST(S3mLoad, PackedDataThatEndEarlyAtTheFilesEndLeaveTheRestEmpty) {
  S3mSong s = smallSong();
  // Without instruments no sample data follow the patterns, so pattern 1 is the last thing in the
  // file. Otherwise the bytes behind its two rows would be read as more rows.
  s.instruments.clear();
  std::vector<S3mCell> full;  // long enough that the file needs no padding
  for (int r = 0; r < 64; ++r) {
    // Each row takes 4 * 6 + 1 = 25 bytes, which makes 1600 for the pattern, well above the 1084
    // bytes of the first read.
    for (int ch = 0; ch < 4; ++ch) full.push_back(S3mCell{r, ch, 0x40, 1, 0x20, cmd('D'), 1});
  }
  s.patterns[0] = pattern(full);
  s.patterns[1] = pattern({S3mCell{1, 2, 0x31, 1}}, 2);
  const Bytes file = testing::buildS3m(s);
  ASSERT_GT(file.size(), 1084u);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.song().moduleByteSize, file.size());
  EXPECT_EQ(l.row(1, 1).cells[2].note, 0x31);
  for (std::uint16_t r = 2; r < 64; ++r) EXPECT_EQ(l.row(1, r).cells, RowBuffer{}.cells) << r;
}

TEST(S3mLoad, CommandsBeyondZAreDropped) {
  S3mSong s = smallSong();
  // Z is 26, so 27 is the first value beyond the letters. 0x81 has the low bits of command A and
  // would set the speed if the top bit were masked off. Both commands lose their info byte too,
  // unlike command 0 in row 2.
  s.patterns[0] = pattern({S3mCell{0, 0, -1, 0, -1, 27, 0x11}, S3mCell{1, 0, -1, 0, -1, 0x81, 0x22},
                           S3mCell{2, 0, -1, 0, -1, 0, 0x33}});
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.row(0, 0).cells[0], Cell{});
  EXPECT_EQ(l.row(0, 1).cells[0], Cell{}) << "81h is no A";
  EXPECT_EQ(l.row(0, 2).cells[0], (Cell{kNoNote, kNoInstrument, fx::kNone, 0x33, kNoVolume}))
      << "command 0 keeps its info";
}

}  // namespace
}  // namespace zv::player

namespace zv::player {
namespace {

// --- instruments and samples

struct SampleCase {
  const char* what;
  std::function<void(S3mInstrument&)> change;
  std::uint8_t sampleCount;
  std::uint32_t sampleLength, loopStart, sampleEnd;
  std::uint8_t loopMode;
};

class S3mSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(S3mSampleTest, Records) {
  const SampleCase& c = GetParam();
  S3mSong s = smallSong();
  S3mInstrument ins;
  ins.name = "probe";
  ins.data = ramp(2000);
  c.change(ins);
  // The instrument under test comes first and smallSong's plain one second. The second shows
  // whether the next record and the next card address follow on correctly.
  s.instruments = {ins, s.instruments[1]};
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  const ModulePlayer& p = l.rig.player;
  EXPECT_STREQ(readInstrumentHead(l.memory(), GetInstrument(p, 0)).name.data(), "probe");
  ASSERT_EQ(GetSampleCount(p, 0), c.sampleCount);
  // Records lie end to end and their size depends on the number of samples, so an instrument
  // without one moves its successor closer.
  EXPECT_EQ(GetInstrument(p, 1), GetInstrument(p, 0) + instrumentRecordSize(false, c.sampleCount));
  if (c.sampleCount == 0) return;
  const SampleRecord r = readSampleRecord(l.memory(), sampleRecordAddress(l.memory(), l.song(), 0, 0));
  EXPECT_EQ(r.sampleLength, c.sampleLength);
  EXPECT_EQ(r.loopStart, c.loopStart);
  EXPECT_EQ(r.sampleEnd, c.sampleEnd);
  EXPECT_EQ(r.loopMode, c.loopMode);
  // The data up to the end arrive whole, with their top bit turned; the
  // next sample starts behind them.
  const Bytes card = l.rig.card(r.cardAddress, r.sampleEnd);
  // The stride of 997 is odd, so neighbouring probes meet different values of the ramp. A 64 KB
  // piece written to the wrong place or left out is noticed without comparing every byte.
  for (std::uint32_t i = 0; i < r.sampleEnd; i += 997) {
    ASSERT_EQ(card[i], static_cast<std::uint8_t>(ins.data[i] ^ 0x80)) << i;
  }
  // back() is undefined on an empty vector, and the case with no data has an end of 0.
  if (r.sampleEnd) {
    EXPECT_EQ(card.back(), static_cast<std::uint8_t>(ins.data[r.sampleEnd - 1] ^ 0x80));
  }
  const SampleRecord next = readSampleRecord(l.memory(), sampleRecordAddress(l.memory(), l.song(), 1, 0));
  // The extra 1 is the sealing byte behind the sample. It needs a place even when the sample is
  // empty.
  EXPECT_GE(next.cardAddress, r.cardAddress + r.sampleEnd + 1);
}

// A loop counts only if its flag is set, its start lies inside the data and before its end. An end
// of 5000 is cut to 2000. A refused loop makes the whole 2000 bytes play once, yet its start is
// recorded as given, even 2500. The loop end 131073 is one byte past the second 64 KB boundary,
// which tests an upload in several pieces.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mSampleTest,
    ::testing::Values(
        SampleCase{"plain", [](S3mInstrument&) {}, 1, 2000, 0, 2000, kLoopNone},
        SampleCase{"loop inside the data",
                   [](S3mInstrument& i) { i.flags = 1, i.loopStart = 10, i.loopEnd = 1500; }, 1, 2000, 10, 1500,
                   kLoopForward},
        SampleCase{"loop to the data's end",
                   [](S3mInstrument& i) { i.flags = 1, i.loopStart = 10, i.loopEnd = 2000; }, 1, 2000, 10, 2000,
                   kLoopForward},
        SampleCase{"loop end past the data is the data's end",
                   [](S3mInstrument& i) { i.flags = 1, i.loopStart = 10, i.loopEnd = 5000; }, 1, 2000, 10, 2000,
                   kLoopForward},
        SampleCase{"loop start past the data plays once",
                   [](S3mInstrument& i) { i.flags = 1, i.loopStart = 2500, i.loopEnd = 3000; }, 1, 2000, 2500, 2000,
                   kLoopNone},
        SampleCase{"empty loop plays once", [](S3mInstrument& i) { i.flags = 1, i.loopStart = 700, i.loopEnd = 700; },
                   1, 2000, 700, 2000, kLoopNone},
        SampleCase{"loop end before its start plays once",
                   [](S3mInstrument& i) { i.flags = 1, i.loopStart = 700, i.loopEnd = 600; }, 1, 2000, 700, 2000,
                   kLoopNone},
        SampleCase{"loop points without the loop flag", [](S3mInstrument& i) { i.loopStart = 10, i.loopEnd = 20; }, 1,
                   2000, 10, 2000, kLoopNone},
        SampleCase{"longer than 64 KB", [](S3mInstrument& i) { i.data = ramp(70000, 3); }, 1, 70000, 0, 70000,
                   kLoopNone},
        SampleCase{"longer than 64 KB with a loop behind 64 KB",
                   [](S3mInstrument& i) { i.data = ramp(140000), i.flags = 1, i.loopStart = 66000, i.loopEnd = 131073; },
                   1, 140000, 66000, 131073, kLoopForward},
        SampleCase{"exactly 64 KB", [](S3mInstrument& i) { i.data = ramp(65536, 9); }, 1, 65536, 0, 65536, kLoopNone},
        SampleCase{"empty", [](S3mInstrument& i) { i.data.clear(); }, 1, 0, 0, 0, kLoopNone},
        SampleCase{"AdLib instruments have no sample", [](S3mInstrument& i) { i.type = 2; }, 0, 0, 0, 0, kLoopNone},
        SampleCase{"empty instruments have no sample", [](S3mInstrument& i) { i.type = 0; }, 0, 0, 0, 0, kLoopNone}),
    [](const auto& test) { return testName(test.param.what); });

struct SampleFieldCase {
  const char* what;
  std::function<void(S3mInstrument&)> change;
  std::uint8_t volume;
  std::uint16_t c4Rate;
  std::uint32_t periodFactor;
};

class S3mSampleFieldTest : public ::testing::TestWithParam<SampleFieldCase> {};

TEST_P(S3mSampleFieldTest, Records) {
  S3mSong s = smallSong();
  GetParam().change(s.instruments[0]);
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  const ModulePlayer& p = l.rig.player;
  EXPECT_EQ(GetSampleVolume(p, 0, 0), GetParam().volume);
  EXPECT_EQ(GetSampleRate(p, 0, 0), GetParam().c4Rate);
  EXPECT_EQ(readSampleRecord(l.memory(), GetSample(p, 0, 0)).periodFactor, GetParam().periodFactor);
}

// The factor is 34254848 divided by the rate, rounded down. Rate 0 stays 0 in the record, and only
// the division uses 1. Rate 0x12345 is limited to 0xFFFF, where cutting it to 16 bits would give
// 0x2345, and the factor becomes 522.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mSampleFieldTest,
    ::testing::Values(
        SampleFieldCase{"8363 Hz", [](S3mInstrument& i) { i.c4Rate = 8363; }, 50, 8363, 4096},
        SampleFieldCase{"rate 0 counts as 1", [](S3mInstrument& i) { i.c4Rate = 0; }, 50, 0, 34254848},
        SampleFieldCase{"rate above 65535 is 65535", [](S3mInstrument& i) { i.c4Rate = 0x12345; }, 50, 0xFFFF,
                        34254848 / 0xFFFF},
        SampleFieldCase{"volume 64", [](S3mInstrument& i) { i.volume = 64, i.c4Rate = 8363; }, 64, 8363, 4096},
        SampleFieldCase{"volume above 64 is 64", [](S3mInstrument& i) { i.volume = 200, i.c4Rate = 8363; }, 64, 8363,
                        4096}),
    [](const auto& test) { return testName(test.param.what); });

TEST(S3mLoad, InstrumentPointer0IsAnEmptyInstrument) {
  S3mSong s = smallSong();
  // Pointer 0 leads to the start of the file, where the title lies. Its first byte, 1, is the type
  // of a sample instrument, so a loader that followed the pointer would find a sample here.
  s.title = "\x01title that looks like a sample";
  s.instruments[0].nullPointer = true;
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(GetSampleCount(l.rig.player, 0), 0);
  EXPECT_EQ(GetSampleCount(l.rig.player, 1), 1);
}

TEST(S3mLoad, SamplesRunOnThroughTheBanks) {
  // Four samples of 200,000 bytes: the second crosses into bank 1.
  S3mSong s = smallSong();
  S3mInstrument big;
  big.data = ramp(200000, 5);
  s.instruments = {big, big, big, big};
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  const ModulePlayer& p = l.rig.player;
  const SampleRecord second = readSampleRecord(l.memory(), GetSample(p, 1, 0));
  // These two checks make sure that the second sample really lies across the 0x40000 boundary,
  // without which the comparison below would prove nothing.
  EXPECT_LT(second.cardAddress, 0x40000u);
  EXPECT_GT(second.cardAddress + second.sampleEnd, 0x40000u);
  // Offset within the sample of the byte that belongs at 0x40000. Its arrival there shows that the
  // data run on over the bank boundary without a gap or a wrap.
  const std::uint32_t across = 0x40000 - second.cardAddress;
  EXPECT_EQ(l.rig.card(0x40000, 1)[0], static_cast<std::uint8_t>(big.data[across] ^ 0x80));
}

TEST(S3mLoad, SamplesBeyondCardMemoryHaveNoPlace) {
  // Six samples of 200,000 bytes: the sixth would end past 1 MB.
  S3mSong s = smallSong();
  S3mInstrument big;
  big.data = Bytes(200000, 0x10);
  s.instruments = {big, big, big, big, big, big};
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  const ModulePlayer& p = l.rig.player;
  // Five samples need a little over 1,000,000 bytes and fit below 1,048,576. The sixth gets
  // kNoPlace, and the load still succeeds, so code that uses a card address has to expect that
  // value.
  EXPECT_NE(readSampleRecord(l.memory(), GetSample(p, 4, 0)).cardAddress, kNoPlace);
  EXPECT_EQ(readSampleRecord(l.memory(), GetSample(p, 5, 0)).cardAddress, kNoPlace);
  EXPECT_LE(GetCardMemoryUsed(p), 0x100000u);
}

// --- refusals, memory and read errors

struct RefusalCase {
  const char* what;
  std::function<void(S3mSong&)> change;
  std::uint8_t status;
};

class S3mRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(S3mRefusalTest, IsRefusedAndReleasesEverything) {
  S3mSong s = smallSong();
  GetParam().change(s);
  LoaderRig rig;
  // Measured before the load, so that the check at the end can tell whether a refused file left
  // DOS memory allocated.
  const std::uint16_t freeBefore = rig.largestFree();
  rig.write("bad.s3m", testing::buildS3m(s));
  EXPECT_EQ(rig.load("bad.s3m"), GetParam().status);
  rig.expectNothingHeld(freeBefore);
}

// Each count is one above its limit of 256 orders, 128 instruments or 256 patterns. Only the count
// field is changed; the lists in the file stay short.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mRefusalTest,
    ::testing::Values(RefusalCase{"257 orders", [](S3mSong& s) { s.orderCountField = 257; }, kNotRecognised},
                      RefusalCase{"129 instruments", [](S3mSong& s) { s.instrumentCountField = 129; }, kNotRecognised},
                      RefusalCase{"257 patterns", [](S3mSong& s) { s.patternCountField = 257; }, kNotRecognised}),
    [](const auto& test) { return testName(test.param.what); });

// With every list at its limit, the pan values start at 96 + 256 + 2 * 128 + 2 * 256 = 1120,
// behind the 1084 bytes of the first read. The default pan checked at the end therefore has to
// come from a further read.
TEST(S3mLoad, TheLargestListsFit) {
  S3mSong s = smallSong();
  s.orders = Bytes(256, 0);
  s.defaultPanFlag = 0xFC;
  s.pans.fill(0x2A);
  s.instruments.resize(128, s.instruments[1]);
  s.patterns.resize(256, pattern({}));
  Loaded l(s);
  ASSERT_EQ(l.status, kLoaded);
  EXPECT_EQ(l.song().songLength, 256);
  EXPECT_EQ(GetInstrumentCount(l.rig.player), 128);
  EXPECT_EQ(GetSampleLength(l.rig.player, 127, 0), 300u);
  EXPECT_NE(l.song().patternTable[255], 0u);
  EXPECT_EQ(l.song().defaultPan[3], 0x2A);
}

// Takes DOS memory away until the free memory begins `room` bytes below the TransferBuffer.
void leaveRoomBelowTransferBuffer(LoaderRig& rig, std::uint32_t room) {
  // Allocating one paragraph finds out where free memory begins. DOS function 49h gives it back at
  // once, so that the large block below can start at the same segment.
  const std::uint16_t probe = rig.allocate(1);
  Regs r;
  r.setAx(0x49, 0);
  r.es = probe;
  rig.pc.machine.intr(0x21, r);
  const std::uint32_t target = (memory_map::kTransferBuffer - room) >> 4;
  // The block runs from `probe` to target - 2. The paragraph at target - 1 is left for the memory
  // control block of what remains, so the free memory itself begins at `target`. A failed ASSERT
  // leaves only this helper, not the calling test.
  ASSERT_NE(rig.allocate(static_cast<std::uint16_t>(target - probe - 1)), 0);
}

struct MemoryCase {
  const char* what;
  std::uint32_t room;
  std::size_t instruments;
};

class S3mOutOfMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(S3mOutOfMemoryTest, StopsBeforeTheTransferBuffer) {
  S3mSong s = smallSong();
  s.instruments.resize(GetParam().instruments, s.instruments[1]);
  LoaderRig rig;
  leaveRoomBelowTransferBuffer(rig, GetParam().room);
  // The paragraph just below the TransferBuffer would be the first to suffer from a store that
  // grows too far, so its contents are kept for comparison.
  const Bytes before = storeBytes(rig.pc.machine.memory(), memory_map::kTransferBuffer - 16, 16);
  rig.write("song.s3m", testing::buildS3m(s));
  EXPECT_EQ(rig.load("song.s3m"), kOutOfMemory);
  // Segment 0 means that no store is held. Running out of memory releases both, also the one that
  // had already been allocated.
  EXPECT_EQ(rig.player.loader.patternStore.segment, 0);
  EXPECT_EQ(rig.player.loader.instrumentStore.segment, 0);
  EXPECT_EQ(storeBytes(rig.pc.machine.memory(), memory_map::kTransferBuffer - 16, 16), before)
      << "nothing was written into the last paragraph below the TransferBuffer";
}

// Four instruments need 328 bytes, more than the 256 available. Two need 164 and fit, but the
// patterns would bring that to 300, so this case fails later, with an instrument store to give
// back.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mOutOfMemoryTest,
    // Behind its memory control block, 0x100 bytes of free memory hold two
    // instruments (82 bytes each) and little more: not four instruments, nor
    // two and the 136 bytes of patterns.
    ::testing::Values(MemoryCase{"instruments", 0x100, 4}, MemoryCase{"patterns", 0x100, 2},
                      MemoryCase{"no room at all", 0x10, 2}),
    [](const auto& test) { return testName(test.param.what); });

// `length` works out where to cut from the finished file, because the positions of patterns and
// samples depend on what the builder wrote. `storesHeld` says whether both stores are still
// allocated after the error.
struct CutFileCase {
  const char* what;
  std::function<std::size_t(const Bytes&)> length;
  bool storesHeld;
};

// Where pattern p starts in a file the builder wrote.
std::size_t patternStart(const Bytes& f, std::size_t p) {
  // The counts of orders and instruments are 16-bit little-endian words.
  const std::size_t orders = f[0x20] | f[0x21] << 8, instruments = f[0x22] | f[0x23] << 8;
  // The order list starts at 0x60, followed by the 2-byte instrument pointers and then the 2-byte
  // pattern pointers. These pointers count in units of 16 bytes.
  const std::size_t at = 0x60 + orders + 2 * instruments + 2 * p;
  return (f[at] | f[at + 1] << 8) * std::size_t{16};
}

class S3mCutFileTest : public ::testing::TestWithParam<CutFileCase> {};

TEST_P(S3mCutFileTest, IsAReadError) {
  S3mSong s = smallSong();
  std::vector<S3mCell> full;  // puts the patterns past the 1084 bytes read first
  for (int r = 0; r < 64; ++r) {
    for (int ch = 0; ch < 4; ++ch) full.push_back(S3mCell{r, ch, 0x40, 1, 0x20, cmd('D'), 1});
  }
  s.patterns[0] = pattern(full);
  Bytes file = testing::buildS3m(s);
  file.resize(GetParam().length(file));
  LoaderRig rig;
  rig.write("cut.s3m", file);
  EXPECT_EQ(rig.load("cut.s3m"), kReadError);
  EXPECT_EQ(rig.player.song.moduleByteSize, 0u);
  // Unlike a refusal or a lack of memory, a read error leaves the stores allocated with what was
  // read so far. The caller has to release them with FreeSong, as the test does at its end.
  EXPECT_EQ(rig.player.loader.patternStore.segment != 0, GetParam().storesHeld);
  EXPECT_EQ(rig.player.loader.instrumentStore.segment != 0, GetParam().storesHeld);
  FreeSong(rig.player);
}

// The cuts go from back to front. 800 bytes off the end take away the whole last sample of 300 and
// part of the first. Pattern 0 is about 1600 bytes long, so 1200 is inside it, and patternStart +
// 1 splits the length word of pattern 1. With 1083 bytes even the first read comes up one short,
// and the load still gets as far as allocating its stores.
INSTANTIATE_TEST_SUITE_P(
    Cases, S3mCutFileTest,
    ::testing::Values(CutFileCase{"in the last sample", [](const Bytes& f) { return f.size() - 10; }, true},
                      CutFileCase{"in the first sample", [](const Bytes& f) { return f.size() - 800; }, true},
                      CutFileCase{"in the first pattern", [](const Bytes& f) { return patternStart(f, 0) + 1200; },
                                  true},
                      CutFileCase{"in the second pattern's length", [](const Bytes& f) { return patternStart(f, 1) + 1; },
                                  true},
                      CutFileCase{"at 1083 bytes, in the first pattern", [](const Bytes&) { return std::size_t{1083}; },
                                  true}),
    [](const auto& test) { return testName(test.param.what); });

TEST(S3mLoad, ACutPatternIsLeftEmpty) {
  S3mSong s = smallSong();
  std::vector<S3mCell> full;
  for (int r = 0; r < 64; ++r) {
    for (int ch = 0; ch < 4; ++ch) full.push_back(S3mCell{r, ch, 0x40, 1, 0x20, cmd('D'), 1});
  }
  // Without samples the file ends with pattern 1, so the 100 bytes cut off below fall into its
  // packed data while pattern 0 stays whole.
  s.instruments.clear();
  s.patterns = {pattern(full), pattern(full)};
  Bytes file = testing::buildS3m(s);
  file.resize(file.size() - 100);
  LoaderRig rig;
  rig.write("cut.s3m", file);
  EXPECT_EQ(rig.load("cut.s3m"), kReadError);
  EXPECT_NE(rig.player.song.patternTable[0], 0u);
  EXPECT_EQ(rig.player.song.patternTable[1], 0u) << "what the buffer held is not converted";
  FreeSong(rig.player);
}

TEST(S3mLoad, PatternsOnlyKeepsTheEarlierInstruments) {
  LoaderRig rig;
  rig.write("small.s3m", testing::buildS3m(smallSong()));
  ASSERT_EQ(rig.load("small.s3m"), kLoaded);
  const std::uint32_t cardUsed = GetCardMemoryUsed(rig.player);
  const std::uint32_t firstInstrument = GetInstrument(rig.player, 0);
  // The second file has no instruments at all. Everything found under the instrument numbers
  // afterwards must come from the first load.
  S3mSong other = smallSong();
  other.instruments.clear();
  other.patterns[0] = pattern({S3mCell{0, 1, 0x45, 2}});
  rig.write("other.s3m", testing::buildS3m(other));
  ASSERT_EQ(LoadPatternsOnly(rig.player, "other.s3m", 0, 0, 1), kLoaded);
  EXPECT_EQ(GetInstrumentCount(rig.player), 2);
  EXPECT_EQ(GetInstrument(rig.player, 0), firstInstrument);
  EXPECT_EQ(GetSampleLength(rig.player, 0, 0), 1000u);
  EXPECT_EQ(GetCardMemoryUsed(rig.player), cardUsed);
  const Memory& m = rig.pc.machine.memory();
  // The first byte of the stored row holds the channel and flags and the second the note, so 0x45
  // here proves that the new pattern 0 replaced the old one.
  EXPECT_EQ(m.read8(rig.player.song.patternTable[0] + 1), 0x45);
  FreeSong(rig.player);
}

TEST(S3mLoad, BaseOffsetMovesEverySeek) {
  // The offset is odd and above 64 KB. Pointers in the module count 16-byte units from the
  // module's own start, so the offset has to be added after they are scaled. The module's size
  // must not include these leading bytes.
  Bytes file(0x12345, 0xAA);
  const Bytes module = testing::buildS3m(smallSong());
  file.insert(file.end(), module.begin(), module.end());
  LoaderRig rig;
  rig.write("inside.bin", file);
  ASSERT_EQ(rig.load("inside.bin", 0x12345), kLoaded);
  EXPECT_EQ(rig.player.song.moduleByteSize, module.size());
  EXPECT_EQ(GetSampleLength(rig.player, 1, 0), 300u);
  // The plain sample starts with 0x80 and so with 0 on the card. A seek that missed the offset
  // would not find that byte.
  EXPECT_EQ(rig.card(readSampleRecord(rig.pc.machine.memory(), GetSample(rig.player, 1, 0)).cardAddress, 1)[0], 0);
}

TEST(S3mLoad, TheDebianModulesLoad) {
  const std::filesystem::path dir = "/usr/share/pachi/music";
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // Passing an error code makes a missing directory act like an empty one instead of throwing, and
  // the test is then skipped.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".s3m") files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << dir << " holds no S3M modules";
  for (const auto& path : files) {
    // A new rig for every module keeps stores and card memory of one load from affecting the next.
    LoaderRig rig;
    std::filesystem::copy_file(path, rig.dir / path.filename());
    EXPECT_EQ(rig.load(path.filename().string()), kLoaded) << path;
    EXPECT_EQ(rig.player.song.formatCode, kFormatS3m) << path;
    // The module size is worked out from the data that the loader read, so equality means it found
    // the end of the last sample exactly at the end of the file.
    EXPECT_EQ(rig.player.song.moduleByteSize, std::filesystem::file_size(path)) << path;
    EXPECT_GT(GetCardMemoryUsed(rig.player), 0u) << path;
  }
}

}  // namespace
}  // namespace zv::player
