#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv::zwipo {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32At(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
unsigned u16At(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }

// Reads packed cells back the way a player does: a byte with bit 7 set is a
// flag byte naming the fields that follow, any other byte opens a raw cell.
std::vector<Cell> unpack(const Bytes& data, std::size_t cellCount) {
  std::vector<Cell> cells;
  std::size_t i = 0;
  while (cells.size() < cellCount) {
    std::uint8_t fields[5] = {};
    const std::uint8_t first = data.at(i);
    if (first & 0x80) {
      ++i;
      for (int f = 0; f < 5; ++f)
        if (first & (1 << f)) fields[f] = data.at(i++);
    } else {
      for (auto& f : fields) f = data.at(i++);
    }
    cells.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
  }
  EXPECT_EQ(i, data.size()) << "bytes left after the last cell";
  return cells;
}

TEST(XmWriterPacking, CellsTakeTheShortestForm) {
  struct Case {
    Cell cell;
    Bytes bytes;
  } cases[] = {
      {{}, {0x80}},
      {{49, 2, 0x30, 4, 0x53}, {49, 2, 0x30, 4, 0x53}},  // every field: five raw bytes
      {{49, 0, 0, 0, 0}, {0x81, 49}},
      {{keyOffNote, 0, 0x61, 0, 0}, {0x85, 97, 0x61}},
      {{0, 0, 0, 0, 0x37}, {0x98, 0, 0x37}},  // arpeggio: effect 0 with a parameter is kept
      {{0, 0, 0, 0x0D, 0}, {0x98, 0x0D, 0}},  // pattern break to row 0: a parameter of 0 is kept
      {{0, 3, 0, 0, 0}, {0x82, 3}},
  };
  for (const Case& c : cases) {
    Pattern p(1, 1);
    p.at(0, 0) = c.cell;
    EXPECT_EQ(packPattern(p), c.bytes) << "note " << int(c.cell.note) << " effect " << int(c.cell.effect);
  }
}

TEST(XmWriterPacking, PatternReadsBackCellForCell) {
  Pattern p(5, 3);
  p.at(0, 0) = {49, 1, 0, 0, 0};
  p.at(0, 2) = {61, 7, 0x50, 0x0F, 0x06};
  p.at(2, 1) = {0, 0, 0xC4, 0x19, 0x10};
  p.at(3, 0) = {keyOffNote, 0, 0, 0x0B, 0x02};
  p.at(4, 2) = {0, 0, 0, 0x03, 0x08};
  EXPECT_EQ(unpack(packPattern(p), p.cells.size()), p.cells);
}

TEST(XmWriterSamples, DeltaCodingWrapsAtTheSampleWidth) {
  Sample s8;
  s8.values = {0, 5, -3, 127, -128};
  EXPECT_EQ(deltaEncode(s8), (Bytes{0x00, 0x05, 0xF8, 0x82, 0x01}));
  Sample s16;
  s16.sixteenBit = true;
  s16.values = {1000, -1000, 32767, -32768};
  EXPECT_EQ(deltaEncode(s16), (Bytes{0xE8, 0x03, 0x30, 0xF8, 0xE7, 0x83, 0x01, 0x00}));
}

Song smallSong() {
  Song song;
  song.name = "tiny";
  song.channels = 2;
  song.order = {0, 0};
  song.restartPosition = 1;
  song.patterns.emplace_back(3, 2);
  song.patterns[0].at(1, 1) = {49, 1, 0, 0, 0};
  Instrument in;
  in.name = "pad";
  Sample s;
  s.sixteenBit = true;
  s.values = {0, 100, 200, 300, 200, 100};
  s.loop = LoopType::pingPong;
  s.loopStart = 1;
  s.loopLength = 4;
  s.relativeNote = -12;
  in.samples.push_back(s);
  in.volumeEnvelope = {true, {{0, 64}, {10, 32}, {20, 0}}, 1, std::nullopt, std::nullopt};
  song.instruments.push_back(in);
  return song;
}

TEST(XmWriterFile, FieldsSitAtTheirOffsets) {
  const Song song = smallSong();
  ASSERT_TRUE(songProblems(song).empty());
  const Bytes f = writeXm(song);
  EXPECT_EQ(0, std::memcmp(f.data(), "Extended Module: tiny", 21));
  EXPECT_EQ(f.at(37), 0x1A);
  EXPECT_EQ(u16At(f, 58), 0x0104u);
  EXPECT_EQ(u32At(f, 60), 276u);
  EXPECT_EQ(u16At(f, 64), 2u);   // song length
  EXPECT_EQ(u16At(f, 66), 1u);   // restart
  EXPECT_EQ(u16At(f, 68), 2u);   // channels
  EXPECT_EQ(u16At(f, 70), 1u);   // patterns
  EXPECT_EQ(u16At(f, 72), 1u);   // instruments
  EXPECT_EQ(u16At(f, 74), 1u);   // linear frequencies
  const std::size_t pattern = 60 + 276;
  EXPECT_EQ(u32At(f, pattern), 9u);
  EXPECT_EQ(u16At(f, pattern + 5), 3u);  // rows
  const unsigned packedSize = u16At(f, pattern + 7);
  EXPECT_EQ(packedSize, packPattern(song.patterns[0]).size());
  const std::size_t instrument = pattern + 9 + packedSize;
  EXPECT_EQ(u32At(f, instrument), 263u);
  EXPECT_EQ(u16At(f, instrument + 27), 1u);   // samples
  EXPECT_EQ(u32At(f, instrument + 29), 40u);  // sample header size
  EXPECT_EQ(u16At(f, instrument + 129 + 4), 10u);  // second volume point's tick
  EXPECT_EQ(f.at(instrument + 225), 3);            // volume points
  EXPECT_EQ(f.at(instrument + 227), 1);            // sustain point
  EXPECT_EQ(f.at(instrument + 233), 0x03);         // volume envelope on, with sustain
  const std::size_t sample = instrument + 263;
  EXPECT_EQ(u32At(f, sample), 12u);     // length in bytes: six 16-bit values
  EXPECT_EQ(u32At(f, sample + 4), 2u);  // loop start in bytes
  EXPECT_EQ(u32At(f, sample + 8), 8u);  // loop length in bytes
  EXPECT_EQ(f.at(sample + 14), 0x12);   // ping-pong, 16-bit
  EXPECT_EQ(f.at(sample + 16), 0xF4);   // relative note -12
  EXPECT_EQ(f.size(), sample + 40 + 12);
}

TEST(XmWriterFile, ProblemsNameWhatAFileCannotHold) {
  const std::vector<void (*)(Song&)> breakages = {
      [](Song& s) { s.instruments[0].samples[0].loopLength = 6; },  // loop runs past the data
      [](Song& s) { s.instruments[0].samples[0].sixteenBit = false; },  // 300 does not fit 8 bits
      [](Song& s) { s.instruments[0].keymap[40] = 1; },
      [](Song& s) { s.instruments[0].volumeEnvelope.points[0].tick = 2; },
      [](Song& s) { s.instruments[0].volumeEnvelope.sustain = 3; },
      [](Song& s) { s.order.push_back(1); },
      [](Song& s) { s.patterns[0].at(0, 0).instrument = 2; },
      [](Song& s) { s.restartPosition = 2; },
  };
  for (std::size_t i = 0; i < breakages.size(); ++i) {
    Song song = smallSong();
    breakages[i](song);
    EXPECT_FALSE(songProblems(song).empty()) << "breakage " << i;
  }
}

}  // namespace
}  // namespace zv::zwipo
