/*
 * Loads XM files written by the builder into a rig with emulated DOS memory and sound card memory,
 * and checks what playback would find in both. smallSong is the usual starting point: a test
 * changes a copy, writes it to a file, loads it by name and reads back the song header, pattern
 * store, instrument records and card bytes. Failures differ in what they leave behind: a refused
 * file holds nothing, while a read error in the sample data keeps both stores until FreeSong.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "loader_rig.h"
#include "platform/memory_map.h"
#include "xm_builder.h"

namespace zv::player {
namespace {

using testing::LoaderRig;
using testing::XmInstrument;
using testing::XmPattern;
using testing::XmSample;
using testing::XmSong;
using Bytes = std::vector<std::uint8_t>;

// Values may leave the sample's range. The builder stores differences cut to 8 or 16 bits and
// adding them up wraps the same way, so value i comes back as from + i * step modulo 256 or 65536.
std::vector<std::int32_t> ramp(std::size_t n, std::int32_t step, std::int32_t from = 0) {
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = from + static_cast<std::int32_t>(i) * step;
  return v;
}

// Two patterns (the second stored as empty), one instrument with an 8-bit
// looping and a 16-bit sample, on 4 channels.
XmSong smallSong() {
  XmSong s;
  s.name = "small";
  s.songLength = 3;
  s.orders = {0, 1, 0};
  s.restart = 1;
  s.tempo = 5;
  s.bpm = 140;
  XmPattern p0;
  p0.rows = 2;
  // Row 0: channel 0 C-4 instrument 1; channel 2 volume 30h. Row 1: channel 3 F06.
  p0.packed = {0x83, 49, 1, 0x80, 0x84, 0x40, 0x80, 0x80, 0x80, 0x80, 0x98, 15, 0x06};
  // A pattern without packed bytes is silent but still lasts its 64 rows, so its length must
  // survive although nothing is stored for it.
  s.patterns = {p0, XmPattern{64, {}, 9}};
  XmInstrument ins;
  ins.name = "lead";
  ins.keymap.fill(0);
  for (int n = 48; n < 96; ++n) ins.keymap[n] = 1;
  ins.volPoints = {{0, 64}, {10, 32}, {20, 0}};
  ins.volType = 3;
  ins.volSustain = 1;
  ins.fadeout = 0x200;
  ins.vibRate = 7;
  XmSample a;
  a.name = "loop8";
  a.values = ramp(1000, 3);
  // The loop ends at 100 + 800 = 900 while the data goes on to 1000; the last 100 bytes can never
  // be heard and are expected to take no card memory.
  a.loopStart = 100;
  a.loopLength = 800;
  a.loopType = 1;
  a.finetune = -128;
  a.relativeNote = -13;
  a.volume = 50;
  a.pan = 64;
  XmSample b;
  b.name = "wide16";
  b.is16 = true;
  // Loop fields count bytes, so these 300 values make a loop of 600. The last one, -30000 + 299 x
  // 211 = 33089, wraps past 32767, which is why the check compares unsigned 16-bit values.
  b.values = ramp(300, 211, -30000);
  b.loopType = 2;
  b.loopStart = 0;
  b.loopLength = 600;
  ins.samples = {a, b};
  s.instruments = {ins};
  return s;
}

// The parameter picks the upload, true for DMA and false for port writes. Both must leave the same
// sample bytes on the card; only the rounding of the addresses differs.
class XmLoadTest : public ::testing::TestWithParam<bool> {};

TEST_P(XmLoadTest, ConvertsTheWholeSong) {
  const bool dma = GetParam();
  LoaderRig rig;
  const Bytes file = testing::buildXm(smallSong());
  rig.write("small.xm", file);
  // An ASSERT, because the checks below read through addresses that only a finished load fills in.
  ASSERT_EQ(rig.load("small.xm", 0, dma ? 1 : 0), kLoaded);
  const ModulePlayer& p = rig.player;
  const SongHeader& song = p.song;
  const Memory& m = rig.pc.machine.memory();

  EXPECT_EQ(song.formatCode, kFormatXm);
  EXPECT_STREQ(song.songName.data(), "small");
  EXPECT_EQ(song.moduleByteSize, file.size());
  EXPECT_EQ(song.songLength, 3);
  EXPECT_EQ(song.restartPosition, 1);
  EXPECT_EQ(song.patternsReferenced, 2);
  EXPECT_EQ(song.fileChannelCount, 4);
  EXPECT_EQ(song.channelCount, 4);
  EXPECT_EQ(song.linearFrequencies, 1);
  EXPECT_EQ(song.initialSpeed, 5);
  EXPECT_EQ(song.initialBpm, 140);
  EXPECT_EQ(song.portaKeepsSample, 1);
  EXPECT_EQ(song.maxPeriod, 27392u);
  // Two entries beyond the song's 4 channels are compared as well: the sequence of four starts
  // over there.
  EXPECT_EQ((std::vector<std::uint8_t>(song.defaultPan.begin(), song.defaultPan.begin() + 6)),
            (std::vector<std::uint8_t>{0, 2, 2, 0, 0, 2}));

  // Pattern 0 packed byte for byte; pattern 1 (no packed data) is null and 64 rows long.
  EXPECT_EQ(song.patternLastRow[0], 1);
  EXPECT_EQ(song.patternLastRow[1], 63);
  EXPECT_EQ(song.patternTable[1], 0u);
  // Row 0 is 20h 40h 00h (channel 0, C-4, instrument 0), 82h 30h (channel 2, volume 40h less 10h)
  // and the closing 00h. Row 1 is 43h 8Fh 06h (channel 3, effect 0Fh with its parameter) and 00h.
  // Channels with an empty cell leave no byte.
  const Bytes packed{0x20, 0x40, 0x00, 0x82, 0x30, 0x00, 0x43, 0x8F, 0x06, 0x00};
  ASSERT_NE(song.patternTable[0], 0u);
  EXPECT_EQ(Bytes(m.span(song.patternTable[0], 10).begin(), m.span(song.patternTable[0], 10).end()), packed);
  EXPECT_EQ(p.loader.patternStoreSize, packed.size());
  // The TransferBuffer sits at a fixed address in the same memory, so the store has to end below
  // it; the out-of-memory tests push against this border.
  EXPECT_LT(song.patternTable[0] + packed.size(), memory_map::kTransferBuffer);

  // The instrument: head, envelope block, two sample records.
  EXPECT_EQ(GetInstrumentCount(p), 1);
  EXPECT_EQ(GetSampleCount(p, 0), 2);
  // 31 bytes of head, 136 of envelope block and 2 x 51 of sample records: 269.
  EXPECT_EQ(GetInstrumentStoreSize(p), instrumentRecordSize(true, 2));
  const InstrumentRecord head = readInstrumentHead(m, GetInstrument(p, 0));
  EXPECT_STREQ(head.name.data(), "lead");
  EXPECT_EQ(head.hasEnvelopes, 1);
  const EnvelopeBlock env = readEnvelopeBlock(m, envelopeBlockAddress(m, song, 0));
  EXPECT_EQ(env.sampleForNote(47), 0);
  EXPECT_EQ(env.sampleForNote(48), 1);
  EXPECT_EQ(env.volEnv.points, 3);
  EXPECT_EQ(env.volEnv.x[1], 10);
  EXPECT_EQ(env.volEnv.y[1], 32);
  EXPECT_EQ(env.volEnv.flags, 3);
  EXPECT_EQ(env.volEnv.sustain, 1);
  EXPECT_EQ(env.fadeout, 0x200);
  EXPECT_EQ(env.autoVibRate, 7);

  const SampleRecord a = readSampleRecord(m, GetSample(p, 0, 0));
  EXPECT_STREQ(a.name.data(), "loop8");
  EXPECT_EQ(a.sampleLength, 1000u);
  EXPECT_EQ(a.loopStart, 100u);
  EXPECT_EQ(a.sampleEnd, 900u);
  EXPECT_EQ(a.loopMode, kLoopForward);
  EXPECT_EQ(a.sampleWidth, kWidth8);
  // Finetune -128 selects the first table entry; the factor below is then 34254848 / 7894 = 4339,
  // the fraction dropped.
  EXPECT_EQ(a.c4Rate, 7894);
  EXPECT_EQ(a.periodFactor, 34254848u / 7894);
  EXPECT_EQ(a.relativeNote, 0xEB);
  EXPECT_EQ(a.defaultVolume, 50);
  EXPECT_EQ(a.samplePan, 64);
  EXPECT_EQ(a.cardAddress, 0u);
  const SampleRecord b = readSampleRecord(m, GetSample(p, 0, 1));
  EXPECT_EQ(b.sampleWidth, kWidth16);
  EXPECT_EQ(b.loopMode, kLoopPingPong);
  EXPECT_EQ(b.sampleEnd, 600u);
  // Placed behind the first sample's 900 + 1 bytes, rounded to 32 (DMA) or 2.
  EXPECT_EQ(b.cardAddress, dma ? 928u : 902u);

  // Card memory holds the decoded values up to each sample's end, then the seal.
  const Bytes first = rig.card(a.cardAddress, 901);
  for (std::size_t i = 0; i < 900; ++i) ASSERT_EQ(first[i], static_cast<std::uint8_t>(3 * i)) << i;
  // The card interpolates between neighbouring values, so the byte behind the end is heard. For a
  // forward loop it has to be the value the loop goes on with: 300 modulo 256 = 44.
  EXPECT_EQ(first[900], static_cast<std::uint8_t>(3 * 100)) << "loop start value behind the end";
  const Bytes second = rig.card(b.cardAddress, 602);
  for (std::size_t i = 0; i < 300; ++i) {
    const auto v = static_cast<std::uint16_t>(-30000 + 211 * static_cast<int>(i));
    ASSERT_EQ(second[2 * i] | second[2 * i + 1] << 8, v) << i;
  }
  EXPECT_EQ(second[600] | second[601] << 8, second[598] | second[599] << 8) << "ping-pong: last value repeated";
}

INSTANTIATE_TEST_SUITE_P(Uploads, XmLoadTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Dma" : "PortWrites"; });

// The card cannot play a 16-bit sample across the border of a 256 KB bank, and 300 000 bytes
// exceed the 262 144 of a whole one. The loader then keeps the high byte of each value, so length
// and end both become 150 000, and kWidth16As8 records that the file's data is still 16-bit.
TEST(XmLoad, A16BitSampleTooBigForAnyBankIsKeptAs8Bit) {
  XmSong s = smallSong();
  XmSample big;
  big.is16 = true;
  big.values = ramp(150000, 7, -20000);  // 300 000 bytes
  s.instruments[0].samples = {big};
  LoaderRig rig;
  rig.write("big.xm", testing::buildXm(s));
  ASSERT_EQ(rig.load("big.xm"), kLoaded);
  const SampleRecord r = readSampleRecord(rig.pc.machine.memory(), GetSample(rig.player, 0, 0));
  EXPECT_EQ(r.sampleWidth, kWidth16As8);
  EXPECT_EQ(r.sampleLength, 150000u);
  EXPECT_EQ(r.sampleEnd, 150000u);
  EXPECT_EQ(GetCardMemoryUsed(rig.player), 150016u);  // 150 000 + 1, rounded up to 32
  const Bytes card = rig.card(r.cardAddress, 150000);
  for (std::size_t i = 0; i < card.size(); i += 997) {
    const auto v = static_cast<std::uint16_t>(-20000 + 7 * static_cast<int>(i));
    ASSERT_EQ(card[i], v >> 8) << i;
  }
}

// A full card is no load error: the sample gets kNoPlace for an address and the load goes on. 200
// 000 bytes and the seal round up to 200 032, so the placed ones start at multiples of that. As
// 8-bit data they may cross a bank border, as the second does when it runs from 200 032 past 262
// 144.
TEST(XmLoad, ASampleWithoutRoomIsSkippedAndTheRestStillArrives) {
  XmSong s = smallSong();
  XmSample huge;
  huge.values = ramp(200000, 1);
  XmSample tail;
  tail.values = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  // Five fill 1 000 160 bytes of card memory; the sixth finds no room, the small one does.
  s.instruments[0].samples = {huge, huge, huge, huge, huge, huge, tail};
  LoaderRig rig;
  rig.write("full.xm", testing::buildXm(s));
  ASSERT_EQ(rig.load("full.xm"), kLoaded);
  const Memory& m = rig.pc.machine.memory();
  EXPECT_EQ(readSampleRecord(m, GetSample(rig.player, 0, 4)).cardAddress, 4 * 200032u);
  EXPECT_EQ(readSampleRecord(m, GetSample(rig.player, 0, 5)).cardAddress, kNoPlace);
  const SampleRecord last = readSampleRecord(m, GetSample(rig.player, 0, 6));
  EXPECT_EQ(last.cardAddress, 5 * 200032u);
  // Without a loop the byte behind the end repeats the last value, hence the second 14.
  EXPECT_EQ(rig.card(last.cardAddress, 11), (Bytes{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}));
}

TEST(XmLoad, RelativeNotesBeyondTheOctaveNibbleKeepTheirSign) {
  XmSong s = smallSong();
  // 127 and -128 are the ends of the file's signed byte, wider than the -96 to +95 that the record
  // can hold.
  s.instruments[0].samples[0].relativeNote = 127;
  s.instruments[0].samples[1].relativeNote = -128;
  LoaderRig rig;
  rig.write("far.xm", testing::buildXm(s));
  ASSERT_EQ(rig.load("far.xm"), kLoaded);
  const Memory& m = rig.pc.machine.memory();
  EXPECT_EQ(readSampleRecord(m, GetSample(rig.player, 0, 0)).relativeNote, 0x7B) << "+95: octave 7, semitone 11";
  EXPECT_EQ(readSampleRecord(m, GetSample(rig.player, 0, 1)).relativeNote, 0x80) << "-96: octave -8, semitone 0";
}

TEST(XmLoad, BaseOffsetMovesEverySeek) {
  const Bytes module = testing::buildXm(smallSong());
  // The offset is odd and above 64 KB, so a seek that assumes alignment or a 16-bit position
  // fails, and the AAh filler gives one that forgets the offset nothing resembling an XM.
  Bytes file(0x12345 + module.size(), 0xAA);
  std::copy(module.begin(), module.end(), file.begin() + 0x12345);
  LoaderRig rig;
  rig.write("inside.dat", file);
  ASSERT_EQ(rig.load("inside.dat", 0x12345), kLoaded);
  // The size is that of the module alone; the bytes in front of it do not count.
  EXPECT_EQ(rig.player.song.moduleByteSize, module.size());
  EXPECT_EQ(GetSampleLength(rig.player, 0, 0), 1000u);
}

// Values out of range are corrected here and the load succeeds, unlike the counts and header sizes
// in XmRefusalTest. Volumes, point counts and indices move to the nearest limit, but a loop that
// starts past the data is dropped, leaving the whole 1000 bytes to play once, and a restart beyond
// the 3 orders becomes 0.
TEST(XmLoad, LimitsThatProtectMemoryAreKept) {
  XmSong s = smallSong();
  XmInstrument& ins = s.instruments[0];
  ins.keymap[0] = 200;                    // no such sample
  ins.volPoints = {{0, 200}, {5, 10}};   // a value above 64
  ins.volPointCount = 40;                 // more points than the envelope holds
  ins.volSustain = 30;                    // a point index outside the 12
  ins.samples[0].volume = 99;
  ins.samples[0].loopStart = 5000;        // past the data
  s.restart = 7;                          // past the order list
  LoaderRig rig;
  rig.write("odd.xm", testing::buildXm(s));
  ASSERT_EQ(rig.load("odd.xm"), kLoaded);
  const Memory& m = rig.pc.machine.memory();
  const EnvelopeBlock env = readEnvelopeBlock(m, envelopeBlockAddress(m, rig.player.song, 0));
  // An entry has 4 bits. Cutting 200 (C8h) to its low nibble would pick sample 8, and storing it
  // whole would overwrite note 1, so it is held at 15.
  EXPECT_EQ(env.sampleForNote(0), 15);
  EXPECT_EQ(env.sampleForNote(1), 0) << "the neighbour nibble is untouched";
  EXPECT_EQ(env.volEnv.points, 12);
  EXPECT_EQ(env.volEnv.y[0], 64);
  EXPECT_EQ(env.volEnv.sustain, 11);
  const SampleRecord a = readSampleRecord(m, GetSample(rig.player, 0, 0));
  EXPECT_EQ(a.defaultVolume, 64);
  EXPECT_EQ(a.loopMode, kLoopNone);
  EXPECT_EQ(a.sampleEnd, 1000u);
  EXPECT_EQ(rig.player.song.restartPosition, 0);
}

// change edits a copy of smallSong before it is written, so a case differs from a loadable file in
// one field only.
struct RefusalCase {
  const char* what;
  std::function<void(XmSong&)> change;
  std::uint8_t status;
};

class XmRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(XmRefusalTest, IsRefusedAndReleasesEverything) {
  XmSong s = smallSong();
  GetParam().change(s);
  LoaderRig rig;
  // Measured before the load, since a refusal may come after a store has been allocated and that
  // memory has to be back.
  const std::uint16_t freeBefore = rig.largestFree();
  rig.write("bad.xm", testing::buildXm(s));
  EXPECT_EQ(rig.load("bad.xm"), GetParam().status);
  rig.expectNothingHeld(freeBefore);
}

// The cases with 257 patterns, 129 instruments and 17 samples change the count field alone; the
// file still holds what smallSong has, so the status must come from the field. The header sizes
// fall short of what they must contain: 9 bytes for a pattern, 4 for an instrument's own size
// field, 40 for a sample. The pattern of 0 rows has no packed data either, so even an empty
// pattern has its row count checked. Only the version has a status of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmRefusalTest,
    ::testing::Values(
        RefusalCase{"version 1.03", [](XmSong& s) { s.version = 0x0103; }, kXmTooOld},
        RefusalCase{"song length 0", [](XmSong& s) { s.songLength = 0; }, kNotRecognised},
        RefusalCase{"song length 257", [](XmSong& s) { s.songLength = 257; }, kNotRecognised},
        RefusalCase{"0 channels", [](XmSong& s) { s.channels = 0; }, kNotRecognised},
        RefusalCase{"33 channels", [](XmSong& s) { s.channels = 33; }, kNotRecognised},
        RefusalCase{"257 patterns", [](XmSong& s) { s.patternCountField = 257; }, kNotRecognised},
        RefusalCase{"129 instruments", [](XmSong& s) { s.instrumentCountField = 129; }, kNotRecognised},
        RefusalCase{"pattern header of 8 bytes", [](XmSong& s) { s.patterns[0].headerLength = 8; }, kNotRecognised},
        RefusalCase{"pattern header of 3 bytes", [](XmSong& s) { s.patterns[0].headerLength = 3; }, kNotRecognised},
        RefusalCase{"pattern header beyond the buffer", [](XmSong& s) { s.patterns[0].headerLength = 0x10003; },
                    kNotRecognised},
        RefusalCase{"pattern of 0 rows", [](XmSong& s) { s.patterns[1].rows = 0; }, kNotRecognised},
        RefusalCase{"pattern of 257 rows", [](XmSong& s) { s.patterns[0].rows = 257; }, kNotRecognised},
        RefusalCase{"instrument header of 3 bytes", [](XmSong& s) { s.instruments[0].headerSize = 3; },
                    kNotRecognised},
        RefusalCase{"instrument header beyond the buffer",
                    [](XmSong& s) { s.instruments[0].headerSize = 0x10001; }, kNotRecognised},
        RefusalCase{"17 samples", [](XmSong& s) { s.instruments[0].sampleCountField = 17; }, kNotRecognised},
        RefusalCase{"sample header of 39 bytes", [](XmSong& s) { s.instruments[0].sampleHeaderSize = 39; },
                    kNotRecognised}),
    [](const auto& test) {
      // Same naming rule as for the other suites: letters, digits and underscores, and no two
      // alike.
      std::string n = test.param.what;
      for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

// Unlike a refusal, a read error this late leaves both stores allocated, so the caller has to run
// FreeSong after a failed load too. The module size stays 0, which tells such a song from a
// complete one.
TEST(XmLoad, ReadErrorsKeepTheStores) {
  LoaderRig rig;
  Bytes file = testing::buildXm(smallSong());
  file.resize(file.size() - 10);  // inside the last sample's data
  rig.write("cut.xm", file);
  EXPECT_EQ(rig.load("cut.xm"), kReadError);
  EXPECT_EQ(rig.player.song.moduleByteSize, 0u);
  EXPECT_NE(rig.player.loader.patternStore.segment, 0);
  EXPECT_NE(rig.player.loader.instrumentStore.segment, 0);
  FreeSong(rig.player);
}

// A file shorter than the first block a load reads is no error in itself;
// this one ends inside its sample data.
TEST(XmLoad, AFileCutAt1083BytesIsAReadError) {
  LoaderRig rig;
  Bytes file = testing::buildXm(smallSong());
  // The sample data begins at byte 710, so every header is intact and the first sample has only
  // 373 of its 1000 bytes.
  file.resize(1083);
  rig.write("short.xm", file);
  EXPECT_EQ(rig.load("short.xm"), kReadError);
}

TEST(XmLoad, GarbageIsNotRecognised) {
  LoaderRig rig;
  // Long enough for every signature to be looked for, the MOD's at 1080 included; a shorter file
  // without one would count as a read error instead.
  Bytes file(5000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
  rig.write("noise.xm", file);
  EXPECT_EQ(rig.load("noise.xm"), kNotRecognised);
}

// Segment 0 means no store. FreeSong has to accept that state, because callers may run it after
// any load, even one that never opened its file.
TEST(XmLoad, AMissingFileLeavesNothingToRelease) {
  LoaderRig rig;
  const std::uint16_t freeBefore = rig.largestFree();
  EXPECT_EQ(rig.load("absent.xm"), kCannotOpen);
  EXPECT_EQ(rig.player.loader.patternStore.segment, 0);
  EXPECT_EQ(rig.player.loader.instrumentStore.segment, 0);
  FreeSong(rig.player);
  EXPECT_EQ(rig.largestFree(), freeBefore);
}

TEST(XmLoad, FreeSongReleasesBothStoresOnce) {
  LoaderRig rig;
  const std::uint16_t freeBefore = rig.largestFree();
  rig.write("small.xm", testing::buildXm(smallSong()));
  ASSERT_EQ(rig.load("small.xm"), kLoaded);
  EXPECT_LT(rig.largestFree(), freeBefore);
  FreeSong(rig.player);
  EXPECT_EQ(rig.largestFree(), freeBefore);
  EXPECT_EQ(GetSample(rig.player, 0, 0), rig.player.loader.emptyName) << "no reference into freed memory";
  // Without this block a second release could go unnoticed: memory that is already free looks the
  // same afterwards.
  const std::uint16_t filler = rig.allocate(16);  // the freed memory now belongs to someone else
  ASSERT_NE(filler, 0);
  FreeSong(rig.player);
  // 16 paragraphs for the filler and one for the control block that DOS puts in front of it.
  EXPECT_EQ(rig.largestFree(), freeBefore - 17) << "a second FreeSong frees nothing";
}

// Takes DOS memory away until the free memory begins `room` bytes below the TransferBuffer.
void leaveRoomBelowTransferBuffer(LoaderRig& rig, std::uint32_t room) {
  // A one-paragraph block shows where free memory begins. It is released again at once, so that
  // the large block below starts at the same segment.
  const std::uint16_t probe = rig.allocate(1);
  Regs r;
  r.setAx(0x49, 0);
  // DOS function 49h, in AH, frees the block whose segment is in ES.
  r.es = probe;
  rig.pc.machine.intr(0x21, r);
  // Segments count 16 bytes. The large block covers probe up to target - 2, the next control block
  // takes target - 1, and free memory starts at target. This needs probe to lie well below target,
  // or the subtraction wraps.
  const std::uint32_t target = (memory_map::kTransferBuffer - room) >> 4;
  ASSERT_NE(rig.allocate(static_cast<std::uint16_t>(target - probe - 1)), 0);
}

TEST(XmLoad, APatternStoreThatWouldReachTheTransferBufferIsOutOfMemory) {
  XmSong s = smallSong();
  XmPattern full;
  full.rows = 64;
  for (int r = 0; r < 64; ++r) full.packed.insert(full.packed.end(), {0x83, 49, 1, 0x80, 0x80, 0x80});
  // A row packs to 20h 40h 00h and the closing 00h, so this pattern takes 256 bytes. With the 10
  // of pattern 0 that makes 266, ten more than the 100h bytes left.
  s.patterns[1] = full;  // 64 rows of 4 bytes
  LoaderRig rig;
  leaveRoomBelowTransferBuffer(rig, 0x100);
  rig.write("wide.xm", testing::buildXm(s));
  EXPECT_EQ(rig.load("wide.xm"), kOutOfMemory);
  EXPECT_EQ(rig.player.loader.patternStore.segment, 0);
  // Pattern 0 fits by itself, but its entry must go with the store, or it would point into
  // released memory.
  EXPECT_EQ(rig.player.song.patternTable[0], 0u);
}

TEST(XmLoad, AnInstrumentStoreThatWouldReachTheTransferBufferIsOutOfMemory) {
  XmSong s = smallSong();
  s.patterns[0].packed.clear();  // no pattern data: the instruments get all the room
  LoaderRig rig;
  // That is 269 bytes against the 256 available.
  leaveRoomBelowTransferBuffer(rig, 0x100);  // less than the 31 + 136 + 2 x 51 bytes needed
  rig.write("small.xm", testing::buildXm(s));
  EXPECT_EQ(rig.load("small.xm"), kOutOfMemory);
  EXPECT_EQ(rig.player.loader.instrumentStore.segment, 0);
  EXPECT_EQ(GetInstrumentCount(rig.player), 0);
}

TEST(XmLoad, AnInstrumentWithoutSamplesIsItsHeadAlone) {
  XmSong s = smallSong();
  XmInstrument empty;
  empty.name = "silent";
  // 4 bytes of size, 22 of name, 1 of type and 2 of sample count: the header ends before the
  // sample header size, which an instrument without samples does not need.
  empty.headerSize = 29;
  // Placed between two full instruments, so that a wrong length for the empty one, in the file or
  // in the store, would shift the third.
  s.instruments = {s.instruments[0], empty, s.instruments[0]};
  LoaderRig rig;
  rig.write("gap.xm", testing::buildXm(s));
  ASSERT_EQ(rig.load("gap.xm"), kLoaded);
  const ModulePlayer& p = rig.player;
  const Memory& m = rig.pc.machine.memory();
  EXPECT_EQ(GetInstrument(p, 1), GetInstrument(p, 0) + instrumentRecordSize(true, 2));
  EXPECT_EQ(GetInstrument(p, 2), GetInstrument(p, 1) + kInstrumentHeadSize);
  // 2 x 269 + 31 = 569 bytes.
  EXPECT_EQ(GetInstrumentStoreSize(p), 2 * instrumentRecordSize(true, 2) + kInstrumentHeadSize);
  EXPECT_STREQ(readInstrumentHead(m, GetInstrument(p, 1)).name.data(), "silent");
  EXPECT_EQ(GetSampleCount(p, 1), 0);
  EXPECT_EQ(envelopeBlockAddress(m, p.song, 1), 0u) << "nothing lies behind its head";
  EXPECT_EQ(GetSampleLength(p, 2, 1), 600u);
}

TEST(XmLoad, PatternsOnlyKeepsTheEarlierInstruments) {
  LoaderRig rig;
  rig.write("small.xm", testing::buildXm(smallSong()));
  ASSERT_EQ(rig.load("small.xm"), kLoaded);
  const std::uint32_t cardUsed = GetCardMemoryUsed(rig.player);
  XmSong other = smallSong();
  // The second file brings no instruments, so whatever the checks below find must be left from the
  // first load.
  other.instruments.clear();
  other.patterns[0].packed = {0x81, 61};  // C-5 on channel 0, the rest of the pattern empty
  other.channels = 2;
  rig.write("other.xm", testing::buildXm(other));
  ASSERT_EQ(LoadPatternsOnly(rig.player, "other.xm", 0, 0, 1), kLoaded);
  EXPECT_EQ(GetInstrumentCount(rig.player), 1);
  EXPECT_EQ(GetSampleLength(rig.player, 0, 1), 600u);
  EXPECT_EQ(GetCardMemoryUsed(rig.player), cardUsed);
  const Memory& m = rig.pc.machine.memory();
  // Behind the event byte stands the note: 61 is 60 semitones up, octave 5 semitone 0, hence 50h.
  EXPECT_EQ(m.read8(rig.player.song.patternTable[0] + 1), 0x50);
  FreeSong(rig.player);
}

TEST(XmLoad, TheDebianModulesLoad) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With an error code passed in, a missing directory yields an empty range and does not throw.
  for (const auto& e : std::filesystem::directory_iterator("/usr/share/games/solarwolf/data/music", ec)) {
    if (e.path().extension() == ".xm") files.push_back(e.path());
  }
  files.push_back("/usr/share/games/tecnoballz/musics/area1-game2.mod");  // an XM under another name
  for (const auto& path : files) {
    // GTEST_SKIP leaves the test at the first missing file, so nothing after it in the list is
    // tried.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    // A fresh rig for each file keeps stores and card memory of the one before out of the checks.
    LoaderRig rig;
    std::filesystem::copy_file(path, rig.dir / path.filename());
    EXPECT_EQ(rig.load(path.filename().string()), kLoaded) << path;
    EXPECT_EQ(rig.player.song.formatCode, kFormatXm) << path;
    // Holds only for a file that ends with its last sample; bytes appended behind the module would
    // make the two sizes differ.
    EXPECT_EQ(rig.player.song.moduleByteSize, std::filesystem::file_size(path)) << path;
    EXPECT_GT(GetCardMemoryUsed(rig.player), 0u) << path;
  }
}

}  // namespace
}  // namespace zv::player
