// The live view's keys: the typed bytes as keys (a terminal's sequences for
// the cursor keys and Home), and the command each key gives from the
// player's state.
#include "gf1play/control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../player/engine/case_name.h"
#include "../player/engine/engine_rig.h"
#include "player/engine/player_control.h"

namespace gf1play {
namespace {

using zv::testing::EngineRig;

// Checks key input in three stages: a complete run of bytes turned into keys, bytes that arrive in
// timed pieces, and a key turned into a command. The first stage has no memory, so a sequence cut
// off at the end is lost. The second keeps one reader for a whole case, so both the order and the
// times of the reads matter. The third needs a player that has run and a separate control state,
// because commands are worked out from current values. The quit keys are tested apart from the
// commands.
Key ch(char c) { return {KeyName::Char, c}; }
const Key kLeft{KeyName::Left, 0};
const Key kRight{KeyName::Right, 0};
const Key kHome{KeyName::Home, 0};
const Key kEscape{KeyName::Escape, 0};

struct KeysCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

class ReadKeys : public ::testing::TestWithParam<KeysCase> {};

TEST_P(ReadKeys, TakesTheTerminalsSequences) { EXPECT_EQ(readKeys(GetParam().bytes), GetParam().keys); }

// The literals after an escape byte are split, as in "\x1b" "a", because a and b are hex digits:
// written together they would be taken into the \x escape and change its value. A lone ESC at the
// end counts as the Escape key, but "\x1b[1" at the end gives no key.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadKeys,
    ::testing::Values(KeysCase{"plain_characters", "q 1+", {ch('q'), ch(' '), ch('1'), ch('+')}},
                      KeysCase{"cursor_keys", "\x1b[C\x1b[D", {kRight, kLeft}},
                      KeysCase{"application_mode_cursor_keys", "\x1bOC\x1bOD\x1bOH", {kRight, kLeft, kHome}},
                      KeysCase{"home_in_its_three_forms", "\x1b[H\x1b[1~\x1b[7~", {kHome, kHome, kHome}},
                      KeysCase{"modified_cursor_key", "\x1b[1;5C", {kRight}},
                      KeysCase{"unknown_sequence_dropped", "\x1b[A\x1b[5~x", {ch('x')}},
                      KeysCase{"lone_escape", "\x1b", {kEscape}},
                      KeysCase{"escape_twice", "\x1b\x1b" "a", {kEscape, ch('a')}},
                      KeysCase{"alt_with_a_key_is_the_key", "\x1b" "a" "b", {ch('a'), ch('b')}},
                      KeysCase{"sequence_cut_at_the_end", "s\x1b[1", {ch('s')}}),
    zv::testing::ByName());

// One read of the terminal: when, the bytes it gave, and the keys it completes.
struct KeyRead {
  // Milliseconds on one clock for the whole case, so a wait is the difference between two reads.
  int atMs;
  // Empty for a read that found nothing, which is how the reader learns that time has passed.
  std::string bytes;
  // Only the keys this read gives, not those of the reads before it.
  std::vector<Key> keys;
};

struct KeyReaderCase {
  const char* name;
  std::vector<KeyRead> reads;
};

std::string arrows(int count, const char* sequence) {
  std::string out;
  for (int i = 0; i < count; ++i) out += sequence;
  return out;
}

class ReadKeysInPieces : public ::testing::TestWithParam<KeyReaderCase> {};

TEST_P(ReadKeysInPieces, KeepsASequenceUntilItIsComplete) {
  // One reader serves all reads of a case, since the bytes of an unfinished sequence must carry
  // over to the next read.
  KeyReader reader;
  for (const KeyRead& r : GetParam().reads) {
    SCOPED_TRACE(::testing::Message() << "read at " << r.atMs << " ms");
    EXPECT_EQ(reader.read(r.bytes, zv::Nanos{r.atMs} * 1'000'000), r.keys);
  }
}

// 30 right arrows, as one burst that a read of 64 bytes cuts after the ESC of
// the 22nd.
const std::string kBurst = arrows(30, "\x1b[C");
// Each arrow is 3 bytes, so 21 of them fill 63 and byte 64 is the next ESC. The second read starts
// with "[C" and completes the 22nd, leaving 30 - 21 = 9 keys.
const std::vector<Key> kRights21(21, kRight);
const std::vector<Key> kRights9(9, kRight);

// The wait is 50 ms and its end counts: after an ESC at 0, an empty read at 49 gives nothing and
// one at 50 gives Escape. With pieces at 0 and 40, the empty read at 80 is only 40 ms after the
// last, so the sequence is kept, and the C at 200 still completes it. An overlong sequence is
// given up without any wait, so a q just 1 ms later is a plain key.
INSTANTIATE_TEST_SUITE_P(
    Reads, ReadKeysInPieces,
    ::testing::Values(
        KeyReaderCase{"burst_cut_after_an_escape", {{0, kBurst.substr(0, 64), kRights21},
                                                    {0, kBurst.substr(64), kRights9}}},
        KeyReaderCase{"burst_cut_inside_the_parameters",
                      {{0, "\x1b[1;5", {}}, {1, "C\x1b[", {kRight}}, {2, "D", {kLeft}}}},
        KeyReaderCase{"application_mode_key_cut", {{0, "\x1bO", {}}, {1, "H", {kHome}}}},
        // The wait runs from the last piece, and only an empty read ends it.
        KeyReaderCase{"pieces_closer_than_the_wait",
                      {{0, "\x1b", {}}, {40, "[", {}}, {80, "", {}}, {200, "C", {kRight}}}},
        KeyReaderCase{"lone_escape_after_the_wait",
                      {{0, "q\x1b", {ch('q')}}, {10, "", {}}, {49, "", {}}, {50, "", {kEscape}}, {60, "", {}}}},
        KeyReaderCase{"cut_sequence_dropped_after_the_wait",
                      {{0, "\x1b[1", {}}, {50, "", {}}, {60, "x", {ch('x')}}}},
        KeyReaderCase{"no_sequence_is_that_long",
                      {{0, "\x1b[" + std::string(40, '1'), {}}, {1, "q", {ch('q')}}}},
        KeyReaderCase{"escape_twice_needs_no_wait", {{0, "\x1b\x1b", {kEscape}}}}),
    zv::testing::ByName());

struct KeyCommandCase {
  const char* name;
  Key key;
  // Empty when the key gives no command.
  std::optional<Command> command;
};

// A playing song with channel 2 muted, master volume 62, speed 6 and BPM
// 125 (the rig's), separation 127.
class CommandForKey : public ::testing::TestWithParam<KeyCommandCase> {};

TEST_P(CommandForKey, GivesTheKeysCommandFromThePlayersState) {
  // A note on the fourth channel: four channels in use.
  const std::vector<zv::testing::XmRow> rows = {{{3, zv::testing::XmCell{61, 1}}}};
  EngineRig rig(zv::testing::oneSong(zv::testing::xmPattern(8, rows, 4), 4));
  ASSERT_EQ(rig.loaded, 0);
  rig.start();
  rig.runRows(1);
  // The player counts channels from 0 and the commands from 1, so this mutes the channel that key
  // 2 then unmutes.
  zv::player::SetChannelMute(rig.player, 1, 1);
  // 62 is less than one step of 4 below the top: plus would reach 66 and is held at 64, while
  // minus gives 58.
  zv::player::SetMasterVolume(rig.player, 62);
  ControlState state;
  // Separation is read from the control state, not from the player, so it has to be set here.
  state.separation = 127;
  EXPECT_EQ(commandForKey(GetParam().key, rig.player, state), GetParam().command);
}

// Key 0 gives a mute of channel 10 although the song has four channels: the key's number is not
// checked against the channels in use.
INSTANTIATE_TEST_SUITE_P(
    Keys, CommandForKey,
    ::testing::Values(
        KeyCommandCase{"space_pauses", ch(' '), Command{CommandKind::Pause, 0}},
        KeyCommandCase{"left_the_order_before", kLeft, Command{CommandKind::Prev, 0}},
        KeyCommandCase{"right_the_next_order", kRight, Command{CommandKind::Next, 0}},
        KeyCommandCase{"home_the_order_again", kHome, Command{CommandKind::Restart, 0}},
        KeyCommandCase{"one_mutes_channel_1", ch('1'), Command{CommandKind::Mute, 1}},
        KeyCommandCase{"two_unmutes_the_muted_channel_2", ch('2'), Command{CommandKind::Unmute, 2}},
        KeyCommandCase{"zero_is_channel_10", ch('0'), Command{CommandKind::Mute, 10}},
        KeyCommandCase{"plus_stops_at_64", ch('+'), Command{CommandKind::Volume, 64}},
        KeyCommandCase{"equals_is_plus", ch('='), Command{CommandKind::Volume, 64}},
        KeyCommandCase{"minus_4_down", ch('-'), Command{CommandKind::Volume, 58}},
        KeyCommandCase{"bracket_speed_down", ch('['), Command{CommandKind::Speed, 5}},
        KeyCommandCase{"bracket_speed_up", ch(']'), Command{CommandKind::Speed, 7}},
        KeyCommandCase{"brace_bpm_down_5", ch('{'), Command{CommandKind::Bpm, 120}},
        KeyCommandCase{"brace_bpm_up_5", ch('}'), Command{CommandKind::Bpm, 130}},
        KeyCommandCase{"r_the_songs_tempo", ch('r'), Command{CommandKind::Tempo, 0}},
        KeyCommandCase{"s_from_127_to_0", ch('s'), Command{CommandKind::Separation, 0}},
        KeyCommandCase{"escape_gives_none", kEscape, std::nullopt},
        KeyCommandCase{"other_key_gives_none", ch('x'), std::nullopt}),
    zv::testing::ByName());

TEST(CommandForKey, SeparationGoesRoundItsCycleFromAnyValue) {
  EngineRig rig(zv::testing::oneSong(zv::testing::xmPattern(8, {}, 1), 1));
  ControlState state;
  std::vector<int> seen;
  state.separation = 10;  // not in the cycle: it starts from the first value
  // Five presses go through all four values and back to the first: 10 gives 36, then 64, 127, 0
  // and 36 again.
  for (int i = 0; i < 5; ++i) {
    const auto c = commandForKey(ch('s'), rig.player, state);
    ASSERT_TRUE(c);
    seen.push_back(c->value);
    // The next press starts from the value the last command asked for. The largest, 127, just fits
    // the signed byte.
    state.separation = static_cast<std::int8_t>(c->value);
  }
  EXPECT_EQ(seen, (std::vector<int>{36, 64, 127, 0, 36}));
}

TEST(IsQuitKey, IsQEscapeOrCtrlC) {
  // Byte 3 is what Ctrl-C sends when the terminal passes it on as input instead of raising a
  // signal.
  for (const Key& k : {ch('q'), ch('Q'), ch('\x03'), kEscape}) EXPECT_TRUE(isQuitKey(k));
  for (const Key& k : {ch(' '), ch('x'), kLeft, kHome}) EXPECT_FALSE(isQuitKey(k));
}

}  // namespace
}  // namespace gf1play
