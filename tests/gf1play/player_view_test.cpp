// The live view's picture, as gf1play draws it on the terminal and the page
// in its player: the lines for a given state, the note names, and a view
// taken from a song that plays.
#include "gf1play/player_view.h"

#include <gtest/gtest.h>

#include <string>

#include "../player/engine/engine_rig.h"
#include "../player/engine/case_name.h"
#include "gf1play/control.h"
#include "player/engine/player_control.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

using zv::testing::EngineRig;
using zv::testing::XmCell;
using zv::testing::XmRow;

TEST(PlayerView, DrawsTheSongTheOverridesAndALinePerChannel) {
  PlayerView v;
  v.songName = "tune";
  v.order = 2;
  v.songLength = 12;
  v.pattern = 7;
  v.row = 33;
  v.speed = 3;
  v.bpm = 140;
  v.songSpeed = 6;
  v.songBpm = 140;
  v.paused = true;
  v.masterVolume = 40;
  v.separation = 64;
  v.elapsedSeconds = 75.9;
  // A note at full level; a channel muted before any instrument; a level
  // above the meter's top.
  v.channels = {{true, 9, 4, 2, 48, 64, false}, {false, 0, 0, 0, 0, 0, true}, {true, 1, 2, 11, 99, 200, false}};
  const std::string full(32, '#');
  EXPECT_EQ(drawView(v),
            "gf1play  tune\n"
            "order   2/12   pattern   7  row  33  speed  3  BPM 140  1:15\n"
            "PAUSED  master volume 40  speed set (song 6)  separation 64\n"
            " 1  A-4    3  48  |" + full + "|\n"
            " 2M ---   --   0  |muted                           |\n"
            " 3  C#2   12  99  |" + full + "|\n"
            "\n"
            "space pause  <- -> order  Home restart  +- volume  [] speed  {} BPM  r tempo\n"
            "1..0 mute  s separation  q quit\n");
}

// The first two lines: the song of the order list when it holds several,
// and the time played of the song's length when the search found it.
struct HeaderCase {
  const char* name;
  double length;
  unsigned song;
  unsigned songs;
  const char* lines;
};

class Header : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Header, ShowsTheSongAndItsLength) {
  PlayerView v;
  v.songName = "tune";
  v.songLength = 12;
  v.speed = 6;
  v.bpm = 125;
  v.elapsedSeconds = 75.9;
  v.lengthSeconds = GetParam().length;
  v.song = GetParam().song;
  v.songs = GetParam().songs;
  v.runKeys = true;
  const std::string picture = drawView(v);
  EXPECT_EQ(picture.substr(0, picture.find('\n', picture.find('\n') + 1) + 1), GetParam().lines);
  EXPECT_NE(picture.find(",. seek 10 s  P N song  q quit\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, Header,
    ::testing::Values(
        HeaderCase{"second_of_four", 84.6, 2, 4,
                   "gf1play  tune  (song 2/4)\norder   0/12   pattern   0  row   0  speed  6  BPM 125  1:15/1:24\n"},
        HeaderCase{"only_one", 84.6, 1, 1,
                   "gf1play  tune\norder   0/12   pattern   0  row   0  speed  6  BPM 125  1:15/1:24\n"},
        HeaderCase{"length_not_known", -1, 0, 4,
                   "gf1play  tune\norder   0/12   pattern   0  row   0  speed  6  BPM 125  1:15\n"}),
    zv::testing::ByName());

struct NoteCase {
  const char* name;
  ChannelView channel;
  const char* text;
};

class NoteText : public ::testing::TestWithParam<NoteCase> {};

TEST_P(NoteText, NamesTheNoteOrNone) { EXPECT_EQ(noteText(GetParam().channel), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Notes, NoteText,
                         ::testing::Values(NoteCase{"c4", {true, 0, 4}, "C-4"}, NoteCase{"f_sharp_2", {true, 6, 2}, "F#2"},
                                           NoteCase{"b9", {true, 11, 9}, "B-9"},
                                           NoteCase{"no_instrument_yet", {false, 0, 4}, "---"},
                                           NoteCase{"semitone_past_b", {true, 12, 4}, "---"},
                                           NoteCase{"octave_past_9", {true, 0, 10}, "---"}),
                         zv::testing::ByName());

// A view of a song that plays: where it is, its tempo, and its channels with
// the note struck and a mute.
TEST(PlayerView, IsTakenFromThePlayingSong) {
  constexpr std::uint8_t kC5 = 61;  // XM note numbers count from C-0 = 1
  zv::testing::XmSong song = zv::testing::oneSong(zv::testing::xmPattern(16, {XmRow{{1, XmCell{kC5, 1}}}}, 3), 3, 4, 150);
  EngineRig rig(song);
  ASSERT_EQ(rig.loaded, 0);
  rig.start();
  zv::player::SetChannelMute(rig.player, 0, 1);
  rig.runRows(5);
  ControlState controls;
  controls.separation = 20;
  const PlayerView v = takeView(rig.pc.machine, rig.player, controls, "name", 1.5);
  EXPECT_EQ(v.songName, "name");
  EXPECT_EQ(v.order, 0u);
  EXPECT_EQ(v.songLength, 1u);
  EXPECT_EQ(v.row, rig.player.state.currentRow);
  EXPECT_GE(v.row, 4u);
  EXPECT_EQ(v.speed, 4u);
  EXPECT_EQ(v.bpm, 150u);
  EXPECT_EQ(v.songSpeed, 4u);
  EXPECT_EQ(v.separation, 20);
  // The channels in use: up to the last one a note sounds on.
  ASSERT_EQ(v.channels.size(), zv::player::GetChannelCount(rig.player));
  ASSERT_EQ(v.channels.size(), 2u);
  EXPECT_FALSE(v.channels[0].hasInstrument);
  EXPECT_TRUE(v.channels[0].muted);
  ASSERT_TRUE(v.channels[1].hasInstrument);
  EXPECT_EQ(noteText(v.channels[1]), "C-5");
  EXPECT_EQ(v.channels[1].instrument, 0u);
  EXPECT_GT(v.channels[1].level, 0u);
  EXPECT_FALSE(v.channels[1].muted);
}

}  // namespace
}  // namespace gf1play
