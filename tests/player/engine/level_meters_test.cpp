// The level meters: taken up to date only when read or written, they must
// read after every interrupt as if each channel had stepped in it.
#include "player/engine/level_meters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "case_name.h"
#include "engine_rig.h"
#include "player/engine/player_control.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

using testing::EngineRig;
using testing::XmCell;
using testing::XmRow;

// One interrupt's step of a channel's meters, taken directly on the fields.
void stepChannel(ChannelState& c) {
  ++c.levelClock;
  if (c.levelClock % 16 != 0) return;
  if (c.level != 0) --c.level;
  if (c.levelClock >= 96) {
    c.levelClock = 0;
    c.noteStarted = 0;
  }
}

constexpr std::uint16_t kChannels = 4;
constexpr std::uint32_t kInterrupts = 700;

struct MeterCase {
  const char* name;
  std::uint16_t speed;
  std::vector<XmRow> rows;
  std::uint32_t channelMask = 0xFFFFFFFFu;
  std::uint32_t positionAt = 0;  // SetPosition(0) after this interrupt (0: none)
  std::uint32_t clocksAt = 0;    // meter clocks set at and past 96 after this interrupt (0: none)
};

void PrintTo(const MeterCase& c, std::ostream* os) { *os << c.name; }

class LevelMeters : public ::testing::TestWithParam<MeterCase> {};

// Two players run the same song side by side. The reference takes each
// interrupt's meter step itself just before the interrupt, its channels
// stamped as having taken the step the interrupt counts; the other leaves
// the steps to the engine. After every interrupt the meters as read
// must agree.
TEST_P(LevelMeters, ReadAsIfSteppedEveryInterrupt) {
  const MeterCase& t = GetParam();
  const auto song = testing::oneSong(testing::xmPattern(16, t.rows, kChannels), kChannels, t.speed);
  EngineRig lazy(song), eager(song);
  ASSERT_EQ(lazy.loaded, 0);
  ASSERT_EQ(eager.loaded, 0);
  lazy.start(1);
  eager.start(1);
  lazy.player.state.channelMask = eager.player.state.channelMask = t.channelMask;
  std::uint32_t falls = 0, startsEnded = 0;
  for (std::uint32_t n = 1; n <= kInterrupts; ++n) {
    ModulePlayer& e = eager.player;
    const ChannelStates before = e.channels;
    for (std::size_t k = 0; k < usedChannels(e); ++k) {
      stepChannel(e.channels[k]);
      e.channels[k].meterStamp = e.state.meterSteps + 1;
    }
    lazy.runInterrupts(1);
    eager.runInterrupts(1);
    ASSERT_EQ(lazy.player.state.interruptCount, e.state.interruptCount);
    ASSERT_EQ(e.state.meterSteps, e.channels[0].meterStamp) << "the reference's interrupt was not counted once";
    for (std::uint16_t k = 0; k < kMaxChannels; ++k) {
      const ChannelMeters m = channelMeters(lazy.player, k);
      const ChannelState& want = e.channels[k];
      ASSERT_EQ(m.level, want.level) << "channel " << k << " after interrupt " << n;
      ASSERT_EQ(m.levelClock, want.levelClock) << "channel " << k << " after interrupt " << n;
      ASSERT_EQ(m.noteStarted, want.noteStarted) << "channel " << k << " after interrupt " << n;
      ASSERT_EQ(GetChannelLevel(lazy.player, k), want.level);
      ASSERT_EQ(GetChannelNoteStarted(lazy.player, k), want.noteStarted);
      if (want.level < before[k].level && want.level != 0) ++falls;
      if (want.noteStarted < before[k].noteStarted) ++startsEnded;
    }
    if (n == t.positionAt) {
      SetPosition(lazy.player, 0);
      SetPosition(e, 0);
    }
    if (n == t.clocksAt) {
      catchUpMeters(lazy.player);
      for (ModulePlayer* p : {&lazy.player, &e}) {
        for (std::uint16_t k = 0; k < kChannels; ++k) {
          ChannelState& c = p->channels[k];
          c.levelClock = static_cast<std::uint8_t>(96 + 53 * k);  // 96, 149, 202, 255
          c.level = static_cast<std::uint8_t>(200 + k);
          c.noteStarted = 1;
        }
      }
    }
  }
  EXPECT_GT(lazy.rows.size(), 2u);
  EXPECT_GT(falls, 0u) << "no meter fell on its own";
  EXPECT_GT(startsEnded, 0u) << "no note stopped counting as started";
}

XmCell note(std::uint8_t n, std::uint8_t volume = 0, std::uint8_t effect = 0, std::uint8_t param = 0) {
  return XmCell{n, 1, volume, effect, param};
}

// Notes on row ticks, at different volumes, slid on later ticks, cut and
// keyed off.
const std::vector<XmRow> kRowNotes{
    {{0, note(49)}, {2, note(61, 0x30)}},
    {{1, note(52, 0x50, 0x0A, 0x04)}},
    {{0, XmCell{0, 0, 0, 0x0A, 0x20}}, {3, note(40, 0x18)}},
    {{2, XmCell{97}}, {1, XmCell{0, 0, 0, 0x0C, 0x10}}},
    {{0, note(49, 0x40)}, {1, note(49)}, {2, note(49)}, {3, note(49)}},
};

// Notes that start on later ticks: delayed, retriggered, and cut.
const std::vector<XmRow> kLaterStarts{
    {{0, note(49, 0, 0x0E, 0xD3)}, {1, note(50, 0x20, 0x0E, 0x92)}, {2, note(51)}},
    {{2, note(51, 0, 0x0E, 0xC2)}, {3, note(55, 0, 0x0E, 0xD5)}},
    {{0, note(49, 0x10, 0x0E, 0x93)}, {1, note(57, 0x38, 0x09, 0x01)}},
};

INSTANTIATE_TEST_SUITE_P(
    Songs, LevelMeters,
    ::testing::Values(MeterCase{"RowNotes", 3, kRowNotes}, MeterCase{"LaterStarts", 6, kLaterStarts},
                      // Rows longer than the 96 steps a note counts as started.
                      MeterCase{"SlowRows", 8, kRowNotes},
                      MeterCase{"MaskedChannels", 3, kRowNotes, 0b0101},
                      MeterCase{"NewPositionMidway", 6, kLaterStarts, 0xFFFFFFFFu, 333},
                      MeterCase{"ClocksAtAndPastTheirWrap", 8, kRowNotes, 0xFFFFFFFFu, 0, 150},
                      MeterCase{"ClocksSetThenNewPosition", 3, kLaterStarts, 0xFFFFFFFFu, 200, 190}),
    testing::ByName{});

// A stop leaves the meters where they stand, whatever song comes next.
TEST(LevelMeters, StopKeepsThemWhateverTheNextSongsChannels) {
  EngineRig rig(testing::oneSong(testing::xmPattern(16, kRowNotes, kChannels), kChannels, 3));
  rig.start(1);
  rig.runRows(4);
  rig.runInterrupts(20);  // between the passes, with steps counted
  std::vector<int> before, after;
  for (std::uint16_t k = 0; k < kChannels; ++k) {
    const ChannelMeters m = channelMeters(rig.player, k);
    before.insert(before.end(), {m.level, m.levelClock, m.noteStarted});
  }
  StopMusic(rig.player);
  rig.player.song.channelCount = 1;  // as a load of a one-channel song leaves it
  for (std::uint16_t k = 0; k < kChannels; ++k) {
    const ChannelMeters m = channelMeters(rig.player, k);
    after.insert(after.end(), {m.level, m.levelClock, m.noteStarted});
  }
  EXPECT_EQ(after, before);
}

// Near the count's restart: a player whose count and stamps stand just short
// of it reads like one whose count runs far from it.
TEST(LevelMeters, TheCountStartsOverWithoutAStepLost) {
  const auto song = testing::oneSong(testing::xmPattern(16, kRowNotes, kChannels), kChannels, 3);
  EngineRig plain(song), shifted(song);
  plain.start(1);
  shifted.start(1);
  plain.runInterrupts(150);  // past the first row's notes
  shifted.runInterrupts(150);
  ModulePlayer& s = shifted.player;
  const std::uint32_t shift = kMeterStepsRestart - 50 - s.state.meterSteps;
  s.state.meterSteps += shift;
  for (ChannelState& c : s.channels) c.meterStamp += shift;
  for (int n = 0; n < 300; ++n) {
    plain.runInterrupts(1);
    shifted.runInterrupts(1);
    if (s.state.meterSteps == 0) {
      EXPECT_NE(channelMeters(plain.player, 0).level, 0) << "the count starts over with the meters at 0";
    }
    for (std::uint16_t k = 0; k < kChannels; ++k) {
      const ChannelMeters want = channelMeters(plain.player, k), got = channelMeters(s, k);
      ASSERT_EQ(got.level, want.level) << "channel " << k << " interrupt " << n;
      ASSERT_EQ(got.levelClock, want.levelClock) << "channel " << k << " interrupt " << n;
      ASSERT_EQ(got.noteStarted, want.noteStarted) << "channel " << k << " interrupt " << n;
    }
  }
  EXPECT_LT(s.state.meterSteps, 300u);
}

// From every clock, level and start flag, any number of steps at once lands
// where the steps one by one do.
TEST(LevelMeters, StepsAtOnceMatchStepsOneByOne) {
  for (int clock = 0; clock < 256; ++clock) {
    for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{64}, std::uint8_t{255}}) {
      const ChannelMeters start{level, static_cast<std::uint8_t>(clock), 1};
      ChannelState single;
      single.level = start.level;
      single.levelClock = start.levelClock;
      single.noteStarted = start.noteStarted;
      for (std::uint32_t n = 0; n <= 400; ++n) {
        const ChannelMeters at = stepMeters(start, n);
        ASSERT_EQ(at.level, single.level) << "clock " << clock << " level " << int{level} << " steps " << n;
        ASSERT_EQ(at.levelClock, single.levelClock) << "clock " << clock << " level " << int{level} << " steps " << n;
        ASSERT_EQ(at.noteStarted, single.noteStarted) << "clock " << clock << " level " << int{level} << " steps " << n;
        stepChannel(single);
      }
    }
  }
}

}  // namespace
}  // namespace zv::player
