// The card view: the voices' registers as the emulated card holds them, a
// line per voice, and the memory map with the samples and the voices that
// read in them.
#include "gf1play/card_view.h"

#include <gtest/gtest.h>

#include <string>

#include "../player/engine/engine_rig.h"

namespace gf1play {
namespace {

using zv::testing::EngineRig;
using zv::testing::XmCell;
using zv::testing::XmRow;

constexpr std::uint32_t fixed(std::uint32_t byteAddress) { return byteAddress << 9; }

TEST(CardView, DrawsTheVoicesAndWhereTheyRead) {
  CardState card;
  card.activeVoices = 14;
  card.outputRateMilliHz = 44'100'000;
  card.running = true;
  zv::Gf1Voice wide;
  wide.control = 0x04 | 0x08 | 0x10 | 0x40;  // 16-bit, looping both ways, going backwards
  wide.start = fixed(0x01000);
  wide.end = fixed(0x0F000);
  wide.current = fixed(0x08000);  // the word at byte 10000h
  wide.frequency = 0x0400;        // one sample a step: the output rate
  wide.volume = 0xFFF0;
  zv::Gf1Voice idle;  // stopped, as after a reset
  card.voices = {wide, idle};
  const std::vector<SamplePlace> samples{{0x00000, 0x20000, 1, 1}, {0x40000, 0x100, 2, 1}};

  // 73 columns: a map of 64 columns of 4 KB.
  const TextPicture pic = drawCard(PlayerView{}, card, samples, 73, 40);
  std::vector<std::string> lines;
  for (const PictureLine& l : pic.lines) lines.push_back(l.text);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[2], "card: 14 active voices, output 44100 Hz");
  EXPECT_EQ(lines[3], " # run  addr   loop         mode dir  b  freq      Hz  vol");
  EXPECT_EQ(lines[4], " 0 play 08000  01000-0F000  bidi <-  16  0400   44100  FFF |" + std::string(12, '#') + "|");
  EXPECT_EQ(lines[5], " 1 stop 00000  00000-00000  once ->   8  0000       0  000 |            |");
  EXPECT_EQ(lines[6], "memory: a column 4.0 KB; samples a-z A-Z, under them the voices reading (* several)");
  EXPECT_EQ(lines[7], "00000 |" + std::string(32, 'a') + std::string(32, '.') + "|");
  EXPECT_EQ(lines[8], std::string(7 + 16, ' ') + "0" + std::string(47, ' '));
  EXPECT_EQ(lines[9], "40000 |b" + std::string(63, '.') + "|");
  EXPECT_EQ(lines[10], std::string(7 + 64, ' '));
  EXPECT_EQ(lines[15], "a 1:1  b 2:1");
  EXPECT_EQ(lines[16], "v view  space pause  q quit");
}

TEST(CardView, KeepsRoomForTheMapOnAShortTerminal) {
  CardState card;
  card.voices.resize(14);
  const TextPicture pic = drawCard(PlayerView{}, card, {}, 80, 20);
  // Five voice lines fit beside the map.
  ASSERT_EQ(pic.lines.size(), 20u);
  EXPECT_NE(pic.lines[2].text.find("voices 0-4 of 14"), std::string::npos);
  EXPECT_EQ(pic.lines[9].text.substr(0, 8), "memory: ");
}

TEST(CardView, SixteenBitVoicesReadWordsInTheirBank) {
  EXPECT_EQ(dramByte(0x48000, true), 0x50000u);
  EXPECT_EQ(dramByte(0x7FFFF, true), 0x7FFFEu);
  EXPECT_EQ(dramByte(0x48000, false), 0x48000u);
}

// The view reads the card itself: the registers the player wrote.
TEST(CardView, IsTakenFromTheCard) {
  constexpr std::uint8_t kC5 = 61;
  EngineRig rig(zv::testing::oneSong(zv::testing::xmPattern(16, {XmRow{{1, XmCell{kC5, 1}}}}, 2), 2));
  ASSERT_EQ(rig.loaded, 0);
  rig.start();
  rig.runRows(2);
  const CardState card = takeCardState(rig.pc.machine, rig.pc.gf1);
  EXPECT_EQ(card.activeVoices, rig.pc.gf1.activeVoices());
  ASSERT_EQ(card.voices.size(), static_cast<std::size_t>(card.activeVoices));
  const auto frequencies = rig.writesTo(0x01, 1);
  ASSERT_FALSE(frequencies.empty());
  EXPECT_EQ(card.voices[1].frequency, frequencies.back().value);
  EXPECT_FALSE(card.voices[1].stopped());
  EXPECT_EQ(card.outputRateMilliHz, rig.pc.gf1.outputRateMilliHz());
}

}  // namespace
}  // namespace gf1play
