/*
 * Checks that a script of "retrace:key" entries becomes a list of ScriptedKey values, and that a
 * player hands those keys to a Keyboard as retraces go by. The parsing tests compare whole results
 * or expect std::invalid_argument. The playback test parses a script, then steps through the
 * retraces by hand and watches the size of the keyboard's queue.
 */
#include "platform/host/key_script.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/key_codes.h"

namespace zv::host {
namespace {

struct GoodCase {
  const char* script;
  std::vector<ScriptedKey> keys;
};

TEST(KeyScript, ParsesRetraceNumbersAndKeys) {
  // Keys keep the order written, even when the retraces go back, as in 5, 3, 9. After the first
  // colon a second one is the key, so "7::" is ':' at retrace 7.
  const GoodCase cases[] = {
      {"", {}},
      {"100:esc", {{100, {0x1B, 0x01}}}},
      {"1:a,1:A,2:ENTER", {{1, {'a', 0x1E}}, {1, {'A', 0x1E}}, {2, {0x0D, 0x1C}}}},
      {"5:space,3:f1,9:left", {{5, {' ', 0x39}}, {3, {0, 0x3B}}, {9, {0, 0x4B}}}},
      {"7::,8:comma,9:9", {{7, {':', 0x27}}, {8, {',', 0x33}}, {9, {'9', 0x0A}}}},
      {"2:f12,3:pgdn,4:del", {{2, {0, 0x86}}, {3, {0, 0x51}}, {4, {0, 0x53}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseKeyScript(c.script), c.keys) << c.script;
}

// The names the help lists are the names a script takes, in either case.
TEST(KeyScript, EveryListedNameIsTaken) {
  ASSERT_GE(keyNames().size(), 28u);
  for (std::string_view name : keyNames()) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string script = "1:" + std::string(name) + ",2:" + upper;
    const std::vector<ScriptedKey> keys = parseKeyScript(script);
    ASSERT_EQ(keys.size(), 2u) << script;
    EXPECT_EQ(keys[0].key, keys[1].key) << script;
    EXPECT_EQ(keys[0].key, *keyNamed(name)) << script;
  }
}

TEST(KeyScript, RejectsMalformedScripts) {
  // Retraces start at 1, and a number past 64 bits is refused, not wrapped.
  for (const char* bad : {"esc", "0:esc", "-1:a", "1:", "1:escape", "1:esc,", ",1:a", "1a:b", "1:ab",
                          "99999999999999999999:a", "1:\x01", " 1:a"}) {
    EXPECT_THROW(parseKeyScript(bad), std::invalid_argument) << bad;
  }
}

TEST(KeyScript, PlayerPushesEachKeyAtItsRetraceCountedFromTheModeSet) {
  KeyScriptPlayer player(parseKeyScript("2:a,2:b,3:c"));
  Keyboard keyboard;
  player.retrace(keyboard);
  EXPECT_EQ(keyboard.size(), 0u);
  // One retrace is already counted; without the restart the next would be the second and push a
  // and b too early.
  player.restart();  // the graphics mode set starts counting again
  player.retrace(keyboard);
  EXPECT_EQ(keyboard.size(), 0u);
  player.retrace(keyboard);
  EXPECT_EQ(keyboard.size(), 2u);
  EXPECT_TRUE(player.pending());
  player.retrace(keyboard);
  EXPECT_FALSE(player.pending());
  EXPECT_EQ(keyboard.pop()->ascii, 'a');
  EXPECT_EQ(keyboard.pop()->ascii, 'b');
  EXPECT_EQ(keyboard.pop()->ascii, 'c');
}

}  // namespace
}  // namespace zv::host
