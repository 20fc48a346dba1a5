// The pattern view: the rows around the one playing, read back from the
// packed patterns of a song that plays, drawn with the playing row in the
// middle and as many channels as the width holds.
#include "gf1play/pattern_view.h"

#include <gtest/gtest.h>

#include <string>

#include "../player/engine/engine_rig.h"
#include "gf1play/control.h"
#include "player/engine/player_control.h"

namespace gf1play {
namespace {

using zv::testing::EngineRig;
using zv::testing::XmCell;
using zv::testing::XmRow;

constexpr std::uint8_t kC4 = 49;  // XM note numbers count from C-0 = 1
constexpr std::uint8_t kKeyOff = 97;

zv::testing::XmSong threeChannels() {
  return zv::testing::oneSong(zv::testing::xmPattern(16,
                                                     {XmRow{{0, XmCell{kC4, 1, 0x40, 0xA, 0x0F}}},
                                                      XmRow{},
                                                      XmRow{{2, XmCell{kC4 + 12, 1, 0, 0x4, 0x48}}},
                                                      XmRow{{1, XmCell{kKeyOff}}}},
                                                     3),
                              3, 4, 150);
}

std::vector<std::string> texts(const TextPicture& p) {
  std::vector<std::string> out;
  for (const PictureLine& l : p.lines) out.push_back(l.text);
  return out;
}

TEST(PatternView, ShowsTheRowsAroundTheOnePlaying) {
  EngineRig rig(threeChannels());
  ASSERT_EQ(rig.loaded, 0);
  rig.start();
  zv::player::SetChannelMute(rig.player, 1, 1);
  rig.runRows(3);
  ASSERT_EQ(rig.player.state.currentRow, 2u);

  const PatternWindow w = takePatternWindow(rig.pc.machine, rig.player, 3);
  EXPECT_EQ(w.formatCode, zv::player::kFormatXm);
  EXPECT_EQ(w.channels, 3u);
  EXPECT_EQ(w.pattern, 0u);
  EXPECT_EQ(w.rowCount, 16u);
  EXPECT_EQ(w.row, 2u);
  EXPECT_EQ(w.firstRow, 0u);
  ASSERT_EQ(w.rows.size(), 6u);  // rows 0 to 5
  EXPECT_EQ(w.muted, (std::vector<bool>{false, true, false}));

  const PlayerView header = takeView(rig.pc.machine, rig.player, ControlState{}, "three", 0);
  unsigned first = 0;
  // 4 + 3 x 14 columns hold the three channels; 8 lines leave 3 for rows.
  const TextPicture all = drawPattern(header, w, 46, 8, first);
  const std::vector<std::string> lines = texts(all);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], "row |1            |2 muted      |3            ");
  EXPECT_EQ(lines[4], "   1|... .. .. ...|... .. .. ...|... .. .. ...");
  EXPECT_EQ(lines[5], ">  2|... .. .. ...|... .. .. ...|C-5 01 .. 448");
  EXPECT_EQ(lines[6], "   3|... .. .. ...|=== .. .. ...|... .. .. ...");
  EXPECT_EQ(lines[7], "v view  space pause  q quit");
  // The playing row has the cursor's look; a muted channel's fields are dim.
  for (char s : all.lines[5].styles) EXPECT_TRUE(static_cast<std::uint8_t>(s) & kCursorRow);
  EXPECT_EQ(all.lines[6].styles[19], static_cast<char>(Style::Empty));
  EXPECT_EQ(static_cast<std::uint8_t>(all.lines[5].styles[33]), static_cast<std::uint8_t>(Style::Note) | kCursorRow);
}

TEST(PatternView, ScrollsTheChannelsTheWidthCannotHold) {
  EngineRig rig(threeChannels());
  ASSERT_EQ(rig.loaded, 0);
  rig.start();
  rig.runRows(1);
  const PatternWindow w = takePatternWindow(rig.pc.machine, rig.player, 10);
  const PlayerView header = takeView(rig.pc.machine, rig.player, ControlState{}, "three", 0);
  EXPECT_EQ(channelsThatFit(zv::player::kFormatXm, 32), 2u);
  EXPECT_EQ(channelsThatFit(zv::player::kFormatMod, 26), 2u);
  EXPECT_EQ(channelsThatFit(zv::player::kFormatXm, 3), 1u);
  // Past the last channel that can start two columns: back to channel 2.
  unsigned first = 5;
  const std::vector<std::string> lines = texts(drawPattern(header, w, 32, 12, first));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(lines[3], "row |2            |3            ");
  // The playing row, 0, in the middle of seven row lines; none above it.
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[7], ">  0|... .. .. ...|... .. .. ...");
  EXPECT_EQ(lines[11], "v view  < > channels 2-3 of 3  space pause  q quit");
}

}  // namespace
}  // namespace gf1play
