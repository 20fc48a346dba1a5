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

Bytes ramp(std::size_t n, std::uint8_t from = 0) {
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(from + i);
  return v;
}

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
  s.orders = {0, 1, 0, 0xFF};
  S3mInstrument loop;
  loop.name = "looped";
  loop.data = ramp(1000);
  loop.loopStart = 100;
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

Bytes storeBytes(const Memory& m, std::uint32_t at, std::size_t n) {
  const auto s = m.span(at, static_cast<std::uint32_t>(n));
  return {s.begin(), s.end()};
}

class S3mLoadTest : public ::testing::TestWithParam<bool> {};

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
  EXPECT_EQ(song.patternLastRow[0], 63);
  EXPECT_EQ(song.patternLastRow[255], 63);

  // Pattern 0: row 0 packed byte for byte, row 1 with A03, then 62 empty rows.
  ASSERT_NE(song.patternTable[0], 0u);
  const Bytes packed{0x20, 0x50, 0x00, 0x82, 0x20, 0x00, 0x43, 0x8F, 0x03, 0x00};
  EXPECT_EQ(storeBytes(m, song.patternTable[0], packed.size()), packed);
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
  EXPECT_EQ(a.sampleEnd, 900u);
  EXPECT_EQ(a.loopMode, kLoopForward);
  EXPECT_EQ(a.defaultVolume, 50);
  EXPECT_EQ(a.c4Rate, 16726);
  EXPECT_EQ(a.periodFactor, 34254848u / 16726);
  EXPECT_EQ(a.samplePan, 128);
  EXPECT_EQ(a.sampleWidth, kWidth8);
  EXPECT_EQ(a.relativeNote, 0);
  EXPECT_EQ(a.name[0], 0);
  const SampleRecord b = readSampleRecord(m, sampleRecordAddress(m, song, 1, 0));
  EXPECT_EQ(b.sampleEnd, 300u);
  EXPECT_EQ(b.loopMode, kLoopNone);

  // Sample data on the card with the top bit turned, and the end sealed.
  EXPECT_EQ(a.cardAddress, 0u);
  EXPECT_EQ(b.cardAddress, dma ? 928u : 901u);
  const Bytes cardA = rig.card(a.cardAddress, 901);
  EXPECT_EQ(cardA[0], 0x80);
  EXPECT_EQ(cardA[899], static_cast<std::uint8_t>((899 & 0xFF) ^ 0x80));
  EXPECT_EQ(cardA[900], cardA[100]) << "a loop's start value behind its end";
  const Bytes cardB = rig.card(b.cardAddress, 301);
  EXPECT_EQ(cardB[0], 0x00);
  EXPECT_EQ(cardB[300], cardB[299]);
  EXPECT_EQ(GetCardMemoryUsed(p), b.cardAddress + (dma ? 320u : 301u));
  // The module ends where the last sample's data end.
  ASSERT_GT(file.size(), 1084u);
  EXPECT_EQ(song.moduleByteSize, file.size());
}

INSTANTIATE_TEST_SUITE_P(Uploads, S3mLoadTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Dma" : "PortWrites"; });

}  // namespace
}  // namespace zv::player
