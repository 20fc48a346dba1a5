/*
 * Loads MOD files built in memory into an emulated PC and checks what the loader leaves in three
 * places: the song header, the pattern and instrument stores in DOS memory, and the sample data in
 * card memory. A typical test changes smallSong, turns it into bytes with buildMod, writes them to
 * the rig's directory and loads them, then reads the records back through the player's accessors.
 * The cell tests skip all that and call the converters directly. Several tests of failing loads
 * note the largest free DOS block first, since that figure must come back once nothing is held.
 */
#include "player/loader/mod_loader.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/case_name.h"
#include "loader_rig.h"
#include "mod_builder.h"
#include "platform/memory_map.h"

namespace zv::player {
namespace {

using testing::ByName;
using testing::LoaderRig;
using testing::ModCell;
using testing::ModPattern;
using testing::ModSample;
using testing::ModSong;
using Bytes = std::vector<std::uint8_t>;

// Values climb by step from 1 and wrap at 8 bits, so with step 3 index 42 holds 127 and index 43
// holds -126. Neighbouring bytes differ, which makes data that arrives shifted by one byte fail
// the comparison. Another step gives a second sample data of its own.
std::vector<std::int8_t> wave(std::size_t n, int step = 3) {
  std::vector<std::int8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int8_t>(static_cast<int>(i) * step + 1);
  return v;
}

// Card memory is read as unsigned bytes; compared directly, a sample value of -1 would be promoted
// to int and never equal its stored 255.
std::uint8_t byteOf(std::int8_t v) { return static_cast<std::uint8_t>(v); }

// Orders 0, 1, 0 over two patterns (the second empty), two samples.
ModSong smallSong() {
  ModSong s;
  s.title = "tiny";
  s.songLength = 3;
  s.restart = 1;
  s.orders[0] = 0, s.orders[1] = 1, s.orders[2] = 0;
  ModPattern p0(4);
  p0.set(0, 0, {428, 1, 0xC, 0x50});  // C-4, instrument 1, volume 50h (clamped to 40h)
  p0.set(0, 3, {0, 0, 0xF, 0x7D});    // BPM 125
  p0.set(1, 1, {0, 2, 0xA, 0x0F});    // instrument 2 alone, volume slide
  p0.set(63, 2, {0, 0, 0xE, 0xD3});   // note delay 3
  s.patterns = {p0, ModPattern(4)};
  // The file gives loops in words: 10 and 40 mean bytes 20 to 100 of the 200, so half of the data
  // lies behind the loop end. Finetune 0Fh is -1 and 08h is -8, and the second sample's volume of
  // 70 lies above the limit of 64.
  ModSample loop{"loop", wave(200), -1, 0x0F, 50, 10, 40};
  ModSample plain{"plain", wave(50, 5), -1, 0x08, 70, 0, 1};
  s.samples = {loop, plain};
  return s;
}

Bytes storeBytes(const LoaderRig& rig, std::uint32_t at, std::uint32_t n) {
  const auto span = rig.pc.machine.memory().span(at, n);
  return {span.begin(), span.end()};
}

// One past the last byte in use in the pattern store, as a linear address; the row readers take it
// as their limit.
std::uint32_t patternStoreEnd(const ModulePlayer& p) {
  return p.loader.patternStore.start() + p.loader.patternStoreSize;
}

// The cells of row `row` of pattern `pattern` as the engine reads them.
RowBuffer rowOf(const LoaderRig& rig, std::uint8_t pattern, std::uint16_t row) {
  const Memory& m = rig.pc.machine.memory();
  const ModulePlayer& p = rig.player;
  RowBuffer out;
  const std::uint32_t at = locatePatternRow(m, p.song, pattern, row, patternStoreEnd(p));
  // Address 0 means the row was not located; the buffer then keeps its default cells and looks
  // like an empty row.
  if (at != 0) unpackRow(m, at, patternStoreEnd(p), out);
  return out;
}

// The parameter picks the upload: true passes DMA channel 1 to the load, false passes 0, which
// sends the samples by port writes. Only the card addresses and the card memory used may differ
// between the two.
class ModLoadTest : public ::testing::TestWithParam<bool> {};

TEST_P(ModLoadTest, ConvertsTheWholeSong) {
  const bool dma = GetParam();
  LoaderRig rig;
  const ModSong song = smallSong();
  const Bytes file = testing::buildMod(song);
  rig.write("tiny.mod", file);
  ASSERT_EQ(rig.load("tiny.mod", 0, dma ? 1 : 0), kLoaded);
  const ModulePlayer& p = rig.player;
  const SongHeader& s = p.song;
  const Memory& m = rig.pc.machine.memory();

  EXPECT_EQ(s.formatCode, kFormatMod);
  EXPECT_STREQ(s.songName.data(), "tiny");
  EXPECT_EQ(s.moduleByteSize, file.size());
  EXPECT_EQ(s.songLength, 3);
  EXPECT_EQ(s.restartPosition, 1);
  EXPECT_EQ((Bytes(s.orderList.begin(), s.orderList.begin() + 4)), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(s.patternsReferenced, 2);
  EXPECT_EQ(s.fileChannelCount, 4);
  // Equal to the file's count here because the last of the four channels is used; it can be lower,
  // as the patterns-only test shows with 6 of 8.
  EXPECT_EQ(s.channelCount, 4);
  // All 31 headers become instruments, though only two of them have data.
  EXPECT_EQ(s.instrumentCount, 31);
  EXPECT_EQ(s.linearFrequencies, 0);
  EXPECT_EQ(s.initialSpeed, 6);
  EXPECT_EQ(s.initialBpm, 125);
  EXPECT_EQ(s.initialGlobalVolume, 64);
  EXPECT_EQ(s.panningEnabled, 1);
  EXPECT_EQ(s.portaKeepsSample, 0);
  EXPECT_EQ(s.offsetPastEndSilences, 1);
  EXPECT_EQ(s.fastVolumeSlides, 0);
  EXPECT_EQ(s.tempoMode, 0);
  EXPECT_EQ(s.maxPeriod, 27392u);
  EXPECT_EQ(s.minPeriod, 4u);
  // The values repeat every four channels as 0, 2, 2, 0; six entries are enough to see the second
  // round begin.
  EXPECT_EQ((Bytes(s.defaultPan.begin(), s.defaultPan.begin() + 6)), (Bytes{0, 2, 2, 0, 0, 2}));
  for (std::size_t k = 0; k < kMaxPatterns; ++k) ASSERT_EQ(s.patternLastRow[k], 63) << k;

  // Pattern 0 byte for byte: row 0, row 1, 61 empty rows, row 63; pattern 1 is 64 empty rows.
  Bytes packed{0xA0, 0x40, 0x00, 0x40, 0x43, 0x8E, 0x7D, 0x00, 0x61, 0xFF, 0x01, 0x8A, 0x0F, 0x00};
  // A packet opens with a byte that holds the channel in its low bits, plus 20h for note and
  // instrument, 80h for volume and 40h for effect and parameter; a 0 byte ends the row. So A0 40
  // 00 40 is channel 0 with C-4, instrument 0 and volume 40h, and 43 8E 7D is channel 3 with BPM
  // 7Dh. An empty row is just its end byte, hence 61 zeros for rows 2 to 62.
  packed.insert(packed.end(), 61, 0x00);
  packed.insert(packed.end(), {0x42, 0x9D, 0x83, 0x00});
  ASSERT_NE(s.patternTable[0], 0u);
  EXPECT_EQ(storeBytes(rig, s.patternTable[0], static_cast<std::uint32_t>(packed.size())), packed);
  EXPECT_EQ(s.patternTable[1], s.patternTable[0] + packed.size());
  EXPECT_EQ(storeBytes(rig, s.patternTable[1], 64), Bytes(64, 0x00));
  // Pattern 0 takes 8 + 6 + 61 + 4 = 79 bytes and pattern 1 takes 64, 143 in all; they lie back to
  // back without padding.
  EXPECT_EQ(p.loader.patternStoreSize, packed.size() + 64);
  EXPECT_EQ(s.patternTable[2], 0u);

  // 31 heads, two of them followed by a sample record.
  EXPECT_EQ(GetInstrumentStoreSize(p), 31 * kInstrumentHeadSize + 2 * kSampleRecordSize);
  const InstrumentRecord head = readInstrumentHead(m, GetInstrument(p, 0));
  EXPECT_STREQ(head.name.data(), "loop");
  EXPECT_EQ(head.hasEnvelopes, 0);
  EXPECT_EQ(GetSampleCount(p, 0), 1);
  EXPECT_EQ(GetSampleCount(p, 2), 0);
  // Heads and records lie in one run, so an address depends on the sample counts before it:
  // instrument 1 has one record between its head and the next, while instruments 2 to 29 have
  // none.
  EXPECT_EQ(GetInstrument(p, 2), GetInstrument(p, 1) + kInstrumentHeadSize + kSampleRecordSize);
  EXPECT_EQ(GetInstrument(p, 30), GetInstrument(p, 2) + 28 * kInstrumentHeadSize);

  const SampleRecord a = readSampleRecord(m, GetSample(p, 0, 0));
  // The name went to the instrument head; the sample record's own name stays empty.
  EXPECT_EQ(a.name[0], 0);
  EXPECT_EQ(a.sampleLength, 200u);
  EXPECT_EQ(a.loopStart, 20u);
  // This is the loop end, (10 + 40) x 2 = 100, not the data length of 200; what lies behind it
  // takes no card memory.
  EXPECT_EQ(a.sampleEnd, 100u);
  EXPECT_EQ(a.loopMode, kLoopForward);
  EXPECT_EQ(a.sampleWidth, kWidth8);
  // Each finetune step is 16 table entries around the middle at 128, so -1 gives entry 112.
  EXPECT_EQ(a.c4Rate, c4RateTable[128 - 16]);
  EXPECT_EQ(a.periodFactor, 34254848u / a.c4Rate);
  EXPECT_EQ(a.defaultVolume, 50);
  EXPECT_EQ(a.samplePan, 128);
  EXPECT_EQ(a.relativeNote, 0);
  EXPECT_EQ(a.muted, 0);
  EXPECT_EQ(a.cardAddress, 0u);
  const SampleRecord b = readSampleRecord(m, GetSample(p, 1, 0));
  EXPECT_EQ(b.loopMode, kLoopNone);
  EXPECT_EQ(b.sampleEnd, 50u);
  // Finetune -8 leads to 128 - 128 = 0, the table's first entry.
  EXPECT_EQ(b.c4Rate, 7894);
  EXPECT_EQ(b.defaultVolume, 64) << "a volume above 64 is clamped";
  // Behind the first sample's 100 + 1 bytes, rounded up to 32 for DMA.
  EXPECT_EQ(b.cardAddress, dma ? 128u : 101u);
  // With DMA the samples take whole 32-byte units, 128 for 101 bytes and 64 for 51. By port writes
  // they lie end to end, 101 + 51 = 152.
  EXPECT_EQ(GetCardMemoryUsed(p), dma ? 192u : 152u);

  // Card memory: the data up to each sample's end, then the seal.
  const Bytes first = rig.card(a.cardAddress, 101);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(first[i], byteOf(song.samples[0].data[i])) << i;
  EXPECT_EQ(first[100], byteOf(song.samples[0].data[20])) << "loop start value behind the end";
  const Bytes second = rig.card(b.cardAddress, 51);
  for (std::size_t i = 0; i < 50; ++i) ASSERT_EQ(second[i], byteOf(song.samples[1].data[i])) << i;
  EXPECT_EQ(second[50], second[49]) << "last value repeated";
}

INSTANTIATE_TEST_SUITE_P(Uploads, ModLoadTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Dma" : "PortWrites"; });

// --- signatures and channel counts

struct ChannelCase {
  // Becomes part of the test's name through ByName, so it must be unique in its table and free of
  // punctuation, which rules out a signature such as M!K! itself.
  std::string name;
  std::string signature;
  std::uint16_t channels;
};

class ModChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ModChannelTest, PatternsAreAsWideAsTheSignatureSays) {
  const std::uint16_t n = GetParam().channels;
  ModSong s;
  s.signature = GetParam().signature;
  s.channels = n;
  s.songLength = 2;
  s.orders[1] = 1;
  ModPattern p0(n), p1(n);
  // Only the last channel holds notes, in the first row of pattern 0 and the last row of pattern
  // 1, so a wrong width reads them from other cells. With 6 channels, pattern 1 begins 64 x 6 x 4
  // = 1536 bytes behind pattern 0, and the sample data 3072 bytes behind the header block.
  p0.set(0, n - 1, {428, 1, 0, 0});
  p1.set(63, n - 1, {214, 1, 0, 0});
  s.patterns = {p0, p1};
  s.samples = {ModSample{"s", wave(16), -1, 0, 64, 0, 1}};
  const Bytes file = testing::buildMod(s);
  LoaderRig rig;
  rig.write("wide.mod", file);
  ASSERT_EQ(rig.load("wide.mod"), kLoaded);
  EXPECT_EQ(rig.player.song.fileChannelCount, n);
  EXPECT_EQ(rig.player.song.channelCount, n);
  EXPECT_EQ(rig.player.song.moduleByteSize, file.size());
  // A note holds the octave in the high nibble and the semitone in the low one: 428 is C-4, and
  // half that period, 214, is the C an octave above.
  EXPECT_EQ(rowOf(rig, 0, 0).cells[n - 1].note, 0x40);
  EXPECT_EQ(rowOf(rig, 1, 63).cells[n - 1].note, 0x50);
  // The sample data is found behind patterns of this width.
  const Bytes card = rig.card(0, 16);
  for (std::size_t i = 0; i < 16; ++i) ASSERT_EQ(card[i], byteOf(s.samples[0].data[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Signatures, ModChannelTest,
                         ::testing::Values(ChannelCase{"MK", "M.K.", 4}, ChannelCase{"MKExclaimed", "M!K!", 4},
                                           ChannelCase{"FLT4", "FLT4", 4}, ChannelCase{"OCTA", "OCTA", 8},
                                           ChannelCase{"SixCHN", "6CHN", 6}, ChannelCase{"EightCHN", "8CHN", 8},
                                           ChannelCase{"TwelveCH", "12CH", 12}, ChannelCase{"ThirtyTwoCH", "32CH", 32}),
                         ByName());

struct RefusedSignature {
  std::string name;
  std::string signature;
};

class ModSignatureRefusalTest : public ::testing::TestWithParam<RefusedSignature> {};

// The row buffer has 32 cells: a count of 0 or above 32 is no MOD signature.
TEST_P(ModSignatureRefusalTest, ChannelCountsTheRowBufferCannotHoldAreNotRecognised) {
  // The patterns keep their four channels; only the signature differs from a song that loads.
  ModSong s = smallSong();
  s.signature = GetParam().signature;
  LoaderRig rig;
  // Has to be taken before the load, as the refusal must leave DOS memory exactly as it was.
  const std::uint16_t freeBefore = rig.largestFree();
  rig.write("odd.mod", testing::buildMod(s));
  EXPECT_EQ(rig.load("odd.mod"), kNotRecognised);
  EXPECT_NE(rig.player.song.formatCode, kFormatMod);
  rig.expectNothingHeld(freeBefore);
}

INSTANTIATE_TEST_SUITE_P(Signatures, ModSignatureRefusalTest,
                         ::testing::Values(RefusedSignature{"ZeroCHN", "0CHN"}, RefusedSignature{"ZeroCH", "00CH"},
                                           RefusedSignature{"ThirtyThreeCH", "33CH"},
                                           RefusedSignature{"NinetyNineCH", "99CH"}),
                         ByName());

// --- cells

struct EffectCase {
  std::string name;
  // What the file holds, the effect digit and its parameter; code and codeParam are what the
  // engine has to receive.
  std::uint8_t type, param;
  std::uint8_t code, codeParam;
  // In the table only effect C expects something else: it moves into the cell's volume and leaves
  // no effect behind.
  std::uint8_t volume = kNoVolume;
  // When set, F parameters of 20h and above are speeds too, not BPM.
  bool speedOnlyF = false;
};

class ModEffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(ModEffectTest, BecomesTheInternalEffect) {
  const EffectCase& c = GetParam();
  // Period and instrument are 0, so a note or instrument in the result could only have come from
  // the effect by mistake.
  const auto bytes = testing::modCellBytes({0, 0, c.type, c.param});
  const Cell cell = convertModCell(bytes, c.speedOnlyF);
  EXPECT_EQ(cell.effect, c.code);
  EXPECT_EQ(cell.param, c.codeParam);
  EXPECT_EQ(cell.volume, c.volume);
  EXPECT_EQ(cell.note, kNoNote);
  EXPECT_EQ(cell.instrument, kNoInstrument);
}

// Some parameters are not copied as they stand. D reads two decimal digits, so 25h is 25 and 7Fh
// is 7 x 10 + 15 = 85. 8 stretches 0 to 80h over 0 to FFh, with 40h at 7Fh and A4h mapped to the
// same value. E8 repeats its digit, 3 becoming 33h, and ED sets the top bit, 3 becoming 83h. F
// splits at 20h: 1Fh is a speed, 20h a BPM. Effects 5 and 6 with parameter 0 lose their volume
// slide and become plain tone portamento and vibrato.
INSTANTIATE_TEST_SUITE_P(
    Table, ModEffectTest,
    ::testing::Values(
        EffectCase{"Nothing000", 0x0, 0x00, fx::kNone, 0}, EffectCase{"Arpeggio037", 0x0, 0x37, fx::kArpeggio, 0x37},
        EffectCase{"PortaUp120", 0x1, 0x20, fx::kPortaUp, 0x20},
        EffectCase{"PortaDown205", 0x2, 0x05, fx::kPortaDown, 0x05},
        EffectCase{"TonePorta310", 0x3, 0x10, fx::kTonePorta, 0x10},
        EffectCase{"Vibrato448", 0x4, 0x48, fx::kVibrato, 0x48},
        EffectCase{"TonePortaAlone500", 0x5, 0x00, fx::kTonePorta, 0},
        EffectCase{"TonePortaSlide5A0", 0x5, 0xA0, fx::kTonePortaVolSlide, 0xA0},
        EffectCase{"VibratoAlone600", 0x6, 0x00, fx::kVibrato, 0},
        EffectCase{"VibratoSlide603", 0x6, 0x03, fx::kVibratoVolSlide, 0x03},
        EffectCase{"Tremolo744", 0x7, 0x44, fx::kTremolo, 0x44},
        EffectCase{"Panning800", 0x8, 0x00, fx::kSetPanning, 0x00},
        EffectCase{"Panning840", 0x8, 0x40, fx::kSetPanning, 0x7F},
        EffectCase{"Panning880", 0x8, 0x80, fx::kSetPanning, 0xFF},
        EffectCase{"Panning881Dropped", 0x8, 0x81, fx::kNone, 0},
        EffectCase{"PanningSurround8A4", 0x8, 0xA4, fx::kSetPanning, 0x7F},
        EffectCase{"Panning8A0Dropped", 0x8, 0xA0, fx::kNone, 0},
        EffectCase{"Offset910", 0x9, 0x10, fx::kSampleOffset, 0x10},
        EffectCase{"VolumeSlideA0F", 0xA, 0x0F, fx::kVolumeSlide, 0x0F},
        EffectCase{"JumpB03", 0xB, 0x03, fx::kPositionJump, 0x03},
        EffectCase{"VolumeC50", 0xC, 0x50, fx::kNone, 0, 0x40}, EffectCase{"VolumeC20", 0xC, 0x20, fx::kNone, 0, 0x20},
        EffectCase{"VolumeC00", 0xC, 0x00, fx::kNone, 0, 0x00}, EffectCase{"BreakD00", 0xD, 0x00, fx::kPatternBreak, 0},
        EffectCase{"BreakD25", 0xD, 0x25, fx::kPatternBreak, 25},
        EffectCase{"BreakD7F", 0xD, 0x7F, fx::kPatternBreak, 85}, EffectCase{"E0", 0xE, 0x01, fx::kExtended0, 1},
        EffectCase{"FinePortaUpE1", 0xE, 0x12, fx::kFinePortaUp, 2},
        EffectCase{"FinePortaDownE2", 0xE, 0x23, fx::kFinePortaDown, 3},
        EffectCase{"GlissandoE3", 0xE, 0x31, fx::kGlissando, 1},
        EffectCase{"VibratoWaveE4", 0xE, 0x42, fx::kVibratoWaveform, 2},
        EffectCase{"FinetuneE5", 0xE, 0x5F, fx::kSetFinetune, 0xF},
        EffectCase{"PatternLoopE60", 0xE, 0x60, fx::kPatternLoop, 0},
        EffectCase{"PatternLoopE63", 0xE, 0x63, fx::kPatternLoop, 3},
        EffectCase{"TremoloWaveE7", 0xE, 0x71, fx::kTremoloWaveform, 1},
        EffectCase{"PanningE8F", 0xE, 0x8F, fx::kSetPanning, 0xFF},
        EffectCase{"PanningE83", 0xE, 0x83, fx::kSetPanning, 0x33},
        EffectCase{"RetriggerE94", 0xE, 0x94, fx::kMultiRetrigger, 4},
        EffectCase{"FineSlideUpEA", 0xE, 0xA2, fx::kFineVolumeUp, 2},
        EffectCase{"FineSlideDownEB", 0xE, 0xB2, fx::kFineVolumeDown, 2},
        EffectCase{"NoteCutEC", 0xE, 0xC3, fx::kNoteCut, 3},
        EffectCase{"NoteDelayED3", 0xE, 0xD3, fx::kNoteDelay, 0x83},
        EffectCase{"NoteDelayED0", 0xE, 0xD0, fx::kNoteDelay, 0x80},
        EffectCase{"PatternDelayEE", 0xE, 0xE2, fx::kPatternDelay, 2}, EffectCase{"EF", 0xE, 0xF1, fx::kExtendedF, 1},
        EffectCase{"SpeedF00", 0xF, 0x00, fx::kSetSpeed, 0}, EffectCase{"SpeedF06", 0xF, 0x06, fx::kSetSpeed, 0x06},
        EffectCase{"SpeedF1F", 0xF, 0x1F, fx::kSetSpeed, 0x1F}, EffectCase{"BpmF20", 0xF, 0x20, fx::kSetBpm, 0x20},
        EffectCase{"BpmF7D", 0xF, 0x7D, fx::kSetBpm, 0x7D},
        EffectCase{"SpeedOnlyF7D", 0xF, 0x7D, fx::kSetSpeed, 0x7D, kNoVolume, true},
        EffectCase{"SpeedOnlyF06", 0xF, 0x06, fx::kSetSpeed, 0x06, kNoVolume, true}),
    ByName());

struct PeriodCase {
  std::string name;
  std::uint16_t period;
  std::uint8_t note;
};

class ModPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

// A note covers the periods from its boundary up to the next lower note's: 428 to 452 are C-4, and
// 453 begins B-3. Above 906 the results match halving the period until it fits and going down an
// octave each time: 4095 becomes 2047, 1023 and 511, which is note 39h, and three octaves lower
// gives 09h. At the short end, 55 and 1 both give 70h.
TEST_P(ModPeriodTest, BecomesTheNoteWhoseBoundaryIsTheLargestNotAbove) {
  EXPECT_EQ(modPeriodToNote(GetParam().period), GetParam().note);
  // The cell carries the period split, its top 4 bits in the first byte and the low 8 in the
  // second, so 4095 is the largest value possible.
  const Cell cell = convertModCell(testing::modCellBytes({GetParam().period, 0, 0, 0}), false);
  EXPECT_EQ(cell.note, GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(Table, ModPeriodTest,
                         ::testing::Values(PeriodCase{"None", 0, kNoNote}, PeriodCase{"C4", 428, 0x40},
                                           PeriodCase{"C3", 856, 0x30}, PeriodCase{"C2", 1712, 0x20},
                                           PeriodCase{"JustBelowC2", 1711, 0x21}, PeriodCase{"FirstHalved", 907, 0x2B},
                                           PeriodCase{"LastInTable", 906, 0x30},
                                           PeriodCase{"BetweenB3AndC4", 452, 0x40}, PeriodCase{"B3", 453, 0x3B},
                                           PeriodCase{"CSharp4", 404, 0x41}, PeriodCase{"B6", 56, 0x6B},
                                           PeriodCase{"BelowB6", 55, 0x70}, PeriodCase{"One", 1, 0x70},
                                           PeriodCase{"C1", 3424, 0x10}, PeriodCase{"Largest", 4095, 0x09}),
                         ByName());

TEST(ModCell, InstrumentNumbersAreZeroBasedAndNoneIsFFh) {
  const auto cell = [](std::uint8_t instrument) {
    return convertModCell(testing::modCellBytes({0, instrument, 0, 0}), false).instrument;
  };
  EXPECT_EQ(cell(0), kNoInstrument);
  EXPECT_EQ(cell(1), 0);
  EXPECT_EQ(cell(0x1F), 0x1E) << "the high bit comes from the period's byte";
  // 10h has a low nibble of 0; a converter that dropped the high nibble would take it for no
  // instrument.
  EXPECT_EQ(cell(0x10), 0x0F);
}

TEST(ModCell, AnEmptyCellProducesNoEvent) {
  const std::array<std::uint8_t, 4> zeros{};
  // A default Cell therefore has to hold the markers for no instrument and no volume instead of
  // zeros, as 0 is a valid value for both.
  EXPECT_EQ(convertModCell(zeros, false), Cell{});
}

// --- samples

struct SampleCase {
  std::string name;
  // The file's fields, in words; sampleEnd and recordLoopStart below are bytes, as the record
  // holds them.
  std::uint16_t words, loopStart, loopLength;
  std::uint8_t finetune = 0, volume = 64;
  std::uint32_t sampleEnd = 0, recordLoopStart = 0;
  std::uint8_t loopMode = kLoopNone;
  std::uint16_t c4Rate = 8363;
  std::uint8_t defaultVolume = 64;
};

class ModSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(ModSampleTest, ArrivesInCardMemoryUpToItsEnd) {
  const SampleCase& c = GetParam();
  ModSong s = smallSong();
  ModSample sample{"x", wave(2u * c.words, 7), -1, c.finetune, c.volume, c.loopStart, c.loopLength};
  s.samples = {sample};
  LoaderRig rig;
  rig.write("sample.mod", testing::buildMod(s));
  ASSERT_EQ(rig.load("sample.mod"), kLoaded);
  const SampleRecord r = readSampleRecord(rig.pc.machine.memory(), GetSample(rig.player, 0, 0));
  EXPECT_EQ(r.sampleLength, 2u * c.words);
  EXPECT_EQ(r.sampleEnd, c.sampleEnd);
  EXPECT_EQ(r.loopStart, c.recordLoopStart);
  EXPECT_EQ(r.loopMode, c.loopMode);
  EXPECT_EQ(r.c4Rate, c.c4Rate);
  EXPECT_EQ(r.periodFactor, 34254848u / c.c4Rate);
  EXPECT_EQ(r.defaultVolume, c.defaultVolume);
  // One byte more than the sample's end, to include the seal.
  const Bytes card = rig.card(r.cardAddress, r.sampleEnd + 1);
  for (std::size_t i = 0; i < r.sampleEnd; ++i) ASSERT_EQ(card[i], byteOf(sample.data[i])) << i;
  // Index of the byte the seal must copy: 99 for a 100-byte sample without a loop, 20 for the loop
  // from 20 to 60.
  const std::size_t sealed = c.loopMode == kLoopNone ? r.sampleEnd - 1 : r.loopStart;
  EXPECT_EQ(card[r.sampleEnd], byteOf(sample.data[sealed]));
}

// The loop end is (start + length) x 2, cut to the data: 10 + 20 words end at 60, while 30 + 40
// words would end at 140 and stop at 100. A start behind the data, 60 of 50 words, switches the
// loop off yet leaves 120 in the record. Finetune picks entry 128 + 16 x the signed low nibble: 1
// gives 144, 7 gives 240 and 8 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ModSampleTest,
    ::testing::Values(SampleCase{"NoLoop", 50, 0, 1, 0, 64, 100, 0},
                      SampleCase{"LoopOfNoWords", 50, 0, 0, 0, 64, 100, 0},
                      SampleCase{"LoopInside", 50, 10, 20, 0, 64, 60, 20, kLoopForward},
                      SampleCase{"LoopToTheEnd", 50, 10, 40, 0, 64, 100, 20, kLoopForward},
                      SampleCase{"LoopPastTheEnd", 50, 30, 40, 0, 64, 100, 60, kLoopForward},
                      SampleCase{"LoopStartingPastTheData", 50, 60, 10, 0, 64, 100, 120, kLoopNone},
                      SampleCase{"FinetunePlusOne", 50, 0, 1, 0x01, 64, 100, 0, kLoopNone, c4RateTable[144]},
                      SampleCase{"FinetunePlusSeven", 50, 0, 1, 0x07, 64, 100, 0, kLoopNone, c4RateTable[240]},
                      SampleCase{"FinetuneMinusEight", 50, 0, 1, 0x08, 64, 100, 0, kLoopNone, c4RateTable[0]},
                      SampleCase{"FinetuneMinusOne", 50, 0, 1, 0x0F, 64, 100, 0, kLoopNone, c4RateTable[112]},
                      SampleCase{"FinetuneHighNibbleIgnored", 50, 0, 1, 0xF1, 64, 100, 0, kLoopNone, c4RateTable[144]},
                      SampleCase{"Silent", 50, 0, 1, 0, 0, 100, 0, kLoopNone, 8363, 0},
                      SampleCase{"VolumeAbove64", 50, 0, 1, 0, 99, 100, 0, kLoopNone, 8363, 64}),
    ByName());

TEST(ModLoad, SamplesOfOneOrTwoWordsAreEmptyAndTheirDataIsSkipped) {
  ModSong s = smallSong();
  const ModSample one{"one", wave(2, 40), -1, 0, 64, 0, 1};
  const ModSample two{"two", wave(4, 40), -1, 0, 64, 0, 1};
  const ModSample after{"after", wave(200, 3), -1, 0, 64, 0, 1};
  // The 2 + 4 bytes of the short samples still lie in the file ahead of the third. If the loader
  // did not step over them, card memory would begin with the wrong bytes.
  s.samples = {one, two, after};
  LoaderRig rig;
  rig.write("short.mod", testing::buildMod(s));
  ASSERT_EQ(rig.load("short.mod"), kLoaded);
  EXPECT_EQ(GetSampleCount(rig.player, 0), 0);
  EXPECT_EQ(GetSampleCount(rig.player, 1), 0);
  ASSERT_EQ(GetSampleCount(rig.player, 2), 1);
  // Asking for a sample the instrument does not have returns the address kept in the loader's
  // emptyName.
  EXPECT_EQ(GetSample(rig.player, 0, 0), rig.player.loader.emptyName);
  EXPECT_EQ(GetSampleLength(rig.player, 2, 0), 200u);
  const Bytes card = rig.card(0, 200);
  for (std::size_t i = 0; i < 200; ++i) ASSERT_EQ(card[i], byteOf(after.data[i])) << i;
}

// The length field counts words in 16 bits: up to 131 070 bytes, twice what
// the TransferBuffer holds, with loop ends past 64 KB.
class ModLongSampleTest : public ::testing::TestWithParam<bool> {};

TEST_P(ModLongSampleTest, SamplesBeyond64KBArriveWhole) {
  ModSong s = smallSong();
  // 65536 is 0 in 16 bits, so a byte length kept in a 16-bit variable would make this sample look
  // empty.
  const ModSample exact{"64k", wave(65536, 5), -1, 0, 64, 0, 1};
  // 65535 words, the most the length field can hold. The loop runs from 30000 x 2 = 60000 to
  // (30000 + 35000) x 2 = 130000, which leaves 1070 bytes in the file behind the loop end.
  const ModSample longest{"longest", wave(131070, 3), -1, 0, 64, 30000, 35000};
  const ModSample after{"after", wave(64, 11), -1, 0, 64, 0, 1};
  s.samples = {exact, longest, after};
  LoaderRig rig;
  rig.write("long.mod", testing::buildMod(s));
  ASSERT_EQ(rig.load("long.mod", 0, GetParam() ? 1 : 0), kLoaded);
  const Memory& m = rig.pc.machine.memory();
  const SampleRecord a = readSampleRecord(m, GetSample(rig.player, 0, 0));
  EXPECT_EQ(a.sampleLength, 65536u);
  EXPECT_EQ(a.sampleEnd, 65536u);
  const SampleRecord b = readSampleRecord(m, GetSample(rig.player, 1, 0));
  EXPECT_EQ(b.sampleLength, 131070u);
  EXPECT_EQ(b.loopStart, 60000u);
  EXPECT_EQ(b.sampleEnd, 130000u);
  EXPECT_EQ(b.loopMode, kLoopForward);
  const SampleRecord c = readSampleRecord(m, GetSample(rig.player, 2, 0));
  // Strictly greater, because the byte at sampleEnd is the seal and still belongs to the longest
  // sample.
  EXPECT_GT(c.cardAddress, b.cardAddress + b.sampleEnd);

  const Bytes cardA = rig.card(a.cardAddress, 65537);
  for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(cardA[i], byteOf(exact.data[i])) << i;
  EXPECT_EQ(cardA[65536], byteOf(exact.data[65535]));
  const Bytes cardB = rig.card(b.cardAddress, 130001);
  for (std::size_t i = 0; i < 130000; ++i) ASSERT_EQ(cardB[i], byteOf(longest.data[i])) << i;
  EXPECT_EQ(cardB[130000], byteOf(longest.data[60000])) << "loop start value behind the end";
  // The data behind the loop end is skipped in the file, not sent.
  const Bytes cardC = rig.card(c.cardAddress, 64);
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(cardC[i], byteOf(after.data[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Uploads, ModLongSampleTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Dma" : "PortWrites"; });

// --- song length, restart and orders

struct OrderCase {
  std::string name;
  std::uint8_t songLength, restart;
  std::uint16_t expectedLength, expectedRestart;
};

class ModOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ModOrderTest, SongLengthAndRestartNameOrdersOfTheTable) {
  ModSong s = smallSong();
  s.songLength = GetParam().songLength;
  s.restart = GetParam().restart;
  LoaderRig rig;
  rig.player.song.orderList.fill(7);  // an earlier song's orders
  rig.write("orders.mod", testing::buildMod(s));
  ASSERT_EQ(rig.load("orders.mod"), kLoaded);
  EXPECT_EQ(rig.player.song.songLength, GetParam().expectedLength);
  EXPECT_EQ(rig.player.song.restartPosition, GetParam().expectedRestart);
  // Only 128 orders come from the file; the entries behind them must have been cleared of the 7s
  // set above.
  for (std::size_t k = 128; k < kMaxOrders; ++k) ASSERT_EQ(rig.player.song.orderList[k], 0) << k;
}

// The length is held between 1 and the 128 orders of the table. A restart counts only when it is
// below both the song length and 120: 2 of 3 and 119 of 125 stay, while 3 of 3 and 120 of 125 go
// back to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ModOrderTest,
    ::testing::Values(OrderCase{"LengthZeroPlaysTheFirstOrder", 0, 0, 1, 0}, OrderCase{"LengthOne", 1, 0, 1, 0},
                      OrderCase{"LengthOfTheWholeTable", 128, 0, 128, 0},
                      OrderCase{"Length129StopsAtTheTable", 129, 0, 128, 0},
                      OrderCase{"Length255StopsAtTheTable", 255, 0, 128, 0}, OrderCase{"RestartInside", 3, 2, 3, 2},
                      OrderCase{"RestartAtTheLength", 3, 3, 3, 0}, OrderCase{"Restart119", 125, 119, 125, 119},
                      OrderCase{"Restart120IsAMarker", 125, 120, 125, 0},
                      OrderCase{"Restart127IsAMarker", 3, 127, 3, 0}),
    ByName());

TEST(ModLoad, EveryOrderByteCountsForThePatternsHeld) {
  ModSong s = smallSong();
  s.songLength = 3;
  s.orders = {};
  s.orders[0] = 0, s.orders[1] = 1, s.orders[2] = 5;
  s.orders[100] = 3;  // past the song length
  // The highest order byte is 5, so patterns 0 to 5 count as present, including 2 and 4, which no
  // order names. With a lower count the sample data would be looked for too early in the file.
  s.patterns.assign(6, ModPattern(4));
  s.patterns[5].set(0, 0, {428, 1, 0, 0});
  LoaderRig rig;
  const Bytes file = testing::buildMod(s);
  rig.write("six.mod", file);
  ASSERT_EQ(rig.load("six.mod"), kLoaded);
  EXPECT_EQ(rig.player.song.patternsReferenced, 6);
  EXPECT_EQ(rig.player.song.moduleByteSize, file.size());
  EXPECT_EQ(rowOf(rig, 5, 0).cells[0].note, 0x40);
  // The entry behind the last pattern held stays 0, which stands for no pattern.
  EXPECT_EQ(rig.player.song.patternTable[6], 0u);
}

// Pattern 255 puts the sample data 1084 + 256 x 1024 bytes in: past what 16 bits count.
TEST(ModLoad, OrderByte255NamesTheLastOf256Patterns) {
  ModSong s = smallSong();
  // The last byte of the table counts although the song length is 3. It makes 255 + 1 = 256
  // patterns, a number that an 8-bit count would turn into 0.
  s.orders[127] = 255;
  s.patterns.assign(256, ModPattern(4));
  s.patterns[255].set(63, 3, {214, 2, 0, 0});
  LoaderRig rig;
  const Bytes file = testing::buildMod(s);
  rig.write("many.mod", file);
  ASSERT_EQ(rig.load("many.mod"), kLoaded);
  EXPECT_EQ(rig.player.song.patternsReferenced, 256);
  EXPECT_EQ(rig.player.song.moduleByteSize, file.size());
  EXPECT_EQ(rowOf(rig, 255, 63).cells[3].note, 0x50);
  // These bytes match only if the sample data was read from 1084 + 262144 = 263228.
  const Bytes card = rig.card(0, 100);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(card[i], byteOf(s.samples[0].data[i])) << i;
}

// --- files cut short

struct CutCase {
  std::string name;
  // Edits the finished bytes before they are written, so the header can promise more than the file
  // then holds.
  std::function<void(ModSong&, Bytes&)> change;
  std::uint8_t lastPatternNote;  // row 0, channel 0 of the last pattern named
};

class ModCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(ModCutTest, IsAReadErrorWithEveryRowStillInsideTheStore) {
  ModSong s = smallSong();
  // A note in pattern 1 shows whether the pattern was read or filled up with empty rows.
  s.patterns[1].set(0, 0, {428, 1, 0, 0});
  Bytes file = testing::buildMod(s);
  GetParam().change(s, file);
  LoaderRig rig;
  const std::uint16_t freeBefore = rig.largestFree();
  rig.write("cut.mod", file);
  EXPECT_EQ(rig.load("cut.mod"), kReadError);
  const ModulePlayer& p = rig.player;
  // The size of 0 marks the load as failed, but unlike a refused file this one leaves both stores
  // held.
  EXPECT_EQ(p.song.moduleByteSize, 0u);
  ASSERT_NE(p.loader.patternStore.segment, 0) << "the stores stay for inspection";
  ASSERT_NE(p.loader.instrumentStore.segment, 0);
  // Every pattern named is converted; what the file lacks is empty rows.
  EXPECT_EQ(rowOf(rig, 0, 0).cells[0].note, 0x40);
  const std::uint8_t last = static_cast<std::uint8_t>(p.song.patternsReferenced - 1);
  // Checked first, since rowOf would return the same empty row for a pattern without an entry.
  ASSERT_NE(p.song.patternTable[last], 0u);
  EXPECT_EQ(rowOf(rig, last, 0).cells[0].note, GetParam().lastPatternNote);
  // Row 63 of the last pattern is empty in each case and so takes a single 0 byte.
  EXPECT_EQ(locatePatternRow(rig.pc.machine.memory(), p.song, last, 63, patternStoreEnd(p)) + 1, patternStoreEnd(p))
      << "the last row is the last byte of the store";
  EXPECT_LT(patternStoreEnd(p), memory_map::kTransferBuffer);
  // The stores outlive the failed load, so the free block regains its old size only after this
  // call.
  FreeSong(rig.player);
  EXPECT_EQ(rig.largestFree(), freeBefore);
}

// Removing everything from 1084 + 1024 leaves pattern 0 whole and nothing of pattern 1. The order
// table begins at 20 + 31 x 30 + 2 = 952, so the third case sets order 9 to pattern 9: ten
// patterns are then expected from a file with two, and the last one comes out empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ModCutTest,
    ::testing::Values(
        CutCase{"InsideTheSampleData", [](ModSong&, Bytes& f) { f.erase(f.end() - 10, f.end()); }, 0x40},
        CutCase{"InsideTheLastPattern", [](ModSong&, Bytes& f) { f.erase(f.begin() + 1084 + 1024, f.end()); }, kNoNote},
        CutCase{"AnOrderNamesAPatternTheFileDoesNotHold", [](ModSong&, Bytes& f) { f[952 + 9] = 9; }, kNoNote}),
    ByName());

TEST(ModLoad, CutDataArrivesAsSilence) {
  ModSong s = smallSong();
  s.samples = {ModSample{"cut", wave(400, 3), -1, 0, 64, 0, 1}};
  Bytes file = testing::buildMod(s);
  file.resize(file.size() - 100);
  LoaderRig rig;
  rig.write("cut.mod", file);
  // Lies in the missing part, bytes 300 to 399, and shows that zeros are written there and not
  // just left over from unused card memory.
  rig.pc.gf1.dram()[350] = 0x55;
  EXPECT_EQ(rig.load("cut.mod"), kReadError);
  const Bytes card = rig.card(0, 400);
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(card[i], byteOf(s.samples[0].data[i])) << i;
  for (std::size_t i = 300; i < 400; ++i) ASSERT_EQ(card[i], 0) << i;
}

TEST(ModLoad, AFileShorterThanTheHeaderBlockIsAReadError) {
  Bytes file = testing::buildMod(smallSong());
  // The header block is 20 + 31 x 30 + 2 + 128 + 4 = 1084 bytes. One less cuts into the signature,
  // and that has to be a read error, not an unknown format.
  file.resize(1083);
  LoaderRig rig;
  rig.write("short.mod", file);
  EXPECT_EQ(rig.load("short.mod"), kReadError);
}

// --- memory

// Takes DOS memory away until the free memory begins `room` bytes below the TransferBuffer.
void leaveRoomBelowTransferBuffer(LoaderRig& rig, std::uint32_t room) {
  // One paragraph is taken only to learn where free memory begins, then given back with DOS
  // function 49h.
  const std::uint16_t first = rig.allocate(1);
  Regs r;
  r.setAx(0x49, 0);
  r.es = first;
  rig.pc.machine.intr(0x21, r);
  const std::uint32_t target = (memory_map::kTransferBuffer - room) >> 4;
  // The block fills first to target - 2, because DOS puts a control block of one paragraph, here
  // at target - 1, ahead of the next block, whose memory then starts at target. A failed ASSERT
  // leaves only this helper, not the test that called it.
  ASSERT_NE(rig.allocate(static_cast<std::uint16_t>(target - first - 1)), 0);
}

struct MemoryCase {
  std::string name;
  // Bytes between the start of free memory and the TransferBuffer when the load begins.
  std::uint32_t room;
};

class ModMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

// 31 heads and a sample record take 1012 bytes, 1024 once shrunk, and DOS
// keeps a paragraph behind them; every pattern row of this song takes 5 bytes.
TEST_P(ModMemoryTest, AStoreThatWouldReachTheTransferBufferIsOutOfMemory) {
  ModSong s = smallSong();
  s.samples.resize(1);
  // A note in each row keeps the pattern from packing down to 64 single bytes, which would fit
  // into the 200 bytes of the last case.
  for (std::uint32_t row = 0; row < 64; ++row) s.patterns[0].set(row, 0, {428, 1, 0, 0});
  LoaderRig rig;
  leaveRoomBelowTransferBuffer(rig, GetParam().room);
  // Measured after the room was narrowed, as the failed load has to restore this state and not
  // that of a fresh rig.
  const std::uint16_t freeBefore = rig.largestFree();
  rig.write("big.mod", testing::buildMod(s));
  EXPECT_EQ(rig.load("big.mod"), kOutOfMemory);
  EXPECT_EQ(rig.player.song.moduleByteSize, 0u);
  EXPECT_EQ(rig.player.loader.patternStore.segment, 0);
  // The instrument store is released as well when it did fit and only a pattern failed, as in the
  // last two cases.
  EXPECT_EQ(rig.player.loader.instrumentStore.segment, 0);
  EXPECT_EQ(rig.player.song.patternTable[0], 0u);
  EXPECT_EQ(GetInstrumentCount(rig.player), 0);
  EXPECT_EQ(rig.largestFree(), freeBefore);
}

// 256 bytes are too few for the 31 heads. 1024 + 16 + 16 is used up by the instrument store and
// the paragraphs around it, so the first pattern has no room at all; 200 bytes more let it begin
// but not finish.
INSTANTIATE_TEST_SUITE_P(Table, ModMemoryTest,
                         ::testing::Values(MemoryCase{"InstrumentStore", 0x100},
                                           MemoryCase{"FirstPatternCannotStart", 1024 + 16 + 16},
                                           MemoryCase{"FirstPatternCannotEnd", 1024 + 16 + 16 + 200}),
                         ByName());

// --- load variants

TEST(ModLoad, BaseOffsetMovesEverySeek) {
  const ModSong s = smallSong();
  const Bytes module = testing::buildMod(s);
  // 12345h does not fit in 16 bits, so both words of the offset matter: load passes 1 and 2345h. A
  // seek that left out the offset would land in the AAh filler, and a module size taken from the
  // end of the file would be 77 bytes too large.
  Bytes file(0x12345 + module.size() + 77, 0xAA);
  std::copy(module.begin(), module.end(), file.begin() + 0x12345);
  LoaderRig rig;
  rig.write("inside.dat", file);
  ASSERT_EQ(rig.load("inside.dat", 0x12345), kLoaded);
  EXPECT_EQ(rig.player.song.moduleByteSize, module.size());
  EXPECT_EQ(rowOf(rig, 0, 0).cells[0].note, 0x40);
  const Bytes card = rig.card(0, 100);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(card[i], byteOf(s.samples[0].data[i])) << i;
}

TEST(ModLoad, PatternsOnlyKeepsTheEarlierInstruments) {
  LoaderRig rig;
  rig.write("tiny.mod", testing::buildMod(smallSong()));
  ASSERT_EQ(rig.load("tiny.mod"), kLoaded);
  const std::uint32_t cardUsed = GetCardMemoryUsed(rig.player);
  const std::uint32_t firstSample = GetSample(rig.player, 0, 0);
  // This song brings no samples; if the load touched the instruments, the address and card use
  // noted above would no longer match.
  ModSong other;
  other.channels = 8;
  other.signature = "8CHN";
  ModPattern p(8);
  p.set(0, 5, {214, 2, 0, 0});
  other.patterns = {p};
  rig.write("other.mod", testing::buildMod(other));
  // The zeros are the two halves of the file offset and the 1 is the DMA channel, in the same
  // order as for Load.
  ASSERT_EQ(LoadPatternsOnly(rig.player, "other.mod", 0, 0, 1), kLoaded);
  EXPECT_EQ(GetInstrumentCount(rig.player), 31);
  EXPECT_EQ(GetSample(rig.player, 0, 0), firstSample);
  EXPECT_EQ(GetSampleLength(rig.player, 1, 0), 50u);
  EXPECT_EQ(GetCardMemoryUsed(rig.player), cardUsed);
  // The file has 8 channels, but the only note is in channel 5, so the count stops right behind it
  // at 6.
  EXPECT_EQ(rig.player.song.channelCount, 6);
  EXPECT_EQ(rowOf(rig, 0, 0).cells[5].note, 0x50);
  FreeSong(rig.player);
}

}  // namespace
}  // namespace zv::player
