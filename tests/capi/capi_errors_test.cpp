// Every call of the library fails cleanly: a NULL handle, bad arguments,
// bad sizes, calls that need a song before there is one, files that are no
// modules and modules that fail the load's checks each give a code and a
// message naming the cause.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "capi/capi_rig.h"
#include "player/mod_builder.h"
#include "player/xm_builder.h"

namespace zv::testing {
namespace {

// One entry of the table that the first two tests walk. The result is a long so that it holds both
// the plain codes and the frame count that render returns. The name goes into the failure trace,
// and CallsOnTheSongNeedOne also picks its calls by it.
struct Call {
  const char* name;
  std::function<long(gf1play_player*)> call;
};

// Every function that takes a handle, with arguments that would be fine.
std::vector<Call> everyCall() {
  // These are static because the lambdas below capture nothing and run after this function has
  // returned. Both tests share them, so their contents mean nothing between calls.
  static auto position = sized<gf1play_position>();
  static auto channel = sized<gf1play_channel>();
  static auto voice = sized<gf1play_voice>();
  static auto card = sized<gf1play_card>();
  static auto info = sized<gf1play_info>();
  static auto instrument = sized<gf1play_instrument>();
  static auto sample = sized<gf1play_sample>();
  // Room for the 32 frames that the render entry asks for, at two values a frame.
  static std::int16_t frames[64];
  static char text[64];
  static long value;
  static double real;
  return {
      {"set_int", [](gf1play_player* p) { return gf1play_set_int(p, "rate", 48000); }},
      {"get_int", [](gf1play_player* p) { return gf1play_get_int(p, "rate", &value); }},
      {"set_double", [](gf1play_player* p) { return gf1play_set_double(p, "seconds", 5); }},
      {"get_double", [](gf1play_player* p) { return gf1play_get_double(p, "seconds", &real); }},
      {"set_string", [](gf1play_player* p) { return gf1play_set_string(p, "ultrasnd", "240,1,1,5,7"); }},
      {"get_string", [](gf1play_player* p) { return gf1play_get_string(p, "ultrasnd", text, sizeof text); }},
      {"load_file", [](gf1play_player* p) { return gf1play_load_file(p, zwipoPath().c_str()); }},
      {"load_memory", [](gf1play_player* p) { return gf1play_load_memory(p, "x", 1); }},
      {"unload", [](gf1play_player* p) { return gf1play_unload(p); }},
      {"render", [](gf1play_player* p) { return gf1play_render(p, frames, 32); }},
      {"get_position", [](gf1play_player* p) { return gf1play_get_position(p, &position); }},
      {"get_duration", [](gf1play_player* p) { return gf1play_get_duration(p, &real, nullptr); }},
      {"seek_order", [](gf1play_player* p) { return gf1play_seek_order(p, 0, 0); }},
      {"seek_seconds", [](gf1play_player* p) { return gf1play_seek_seconds(p, 1); }},
      {"command", [](gf1play_player* p) { return gf1play_command(p, GF1PLAY_COMMAND_PAUSE, 0); }},
      {"command_text", [](gf1play_player* p) { return gf1play_command_text(p, "pause"); }},
      {"get_channel", [](gf1play_player* p) { return gf1play_get_channel(p, 0, &channel); }},
      {"get_voice", [](gf1play_player* p) { return gf1play_get_voice(p, 0, &voice); }},
      {"get_card", [](gf1play_player* p) { return gf1play_get_card(p, &card); }},
      {"get_info", [](gf1play_player* p) { return gf1play_get_info(p, &info); }},
      {"get_instrument", [](gf1play_player* p) { return gf1play_get_instrument(p, 0, &instrument); }},
      {"get_sample", [](gf1play_player* p) { return gf1play_get_sample(p, 0, 0, &sample); }},
      {"info_text", [](gf1play_player* p) { return gf1play_info_text(p, text, sizeof text); }},
      {"set_row_callback", [](gf1play_player* p) { return gf1play_set_row_callback(p, nullptr, nullptr); }},
      {"set_port_callback", [](gf1play_player* p) { return gf1play_set_port_callback(p, nullptr, nullptr); }},
      {"set_log_callback", [](gf1play_player* p) { return gf1play_set_log_callback(p, nullptr, nullptr); }},
  };
}

// The arguments are otherwise fine, so the handle is the one thing left to refuse. With no player
// to hold a message, gf1play_error_message has to answer a NULL handle with a fixed text, the same
// one that gf1play_strerror gives for the code.
TEST(CapiErrors, EveryCallRefusesANullHandle) {
  for (const Call& c : everyCall()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(nullptr), GF1PLAY_ERROR_NULL_HANDLE);
  }
  EXPECT_STREQ(gf1play_error_message(nullptr), "the player handle is NULL");
  EXPECT_STREQ(gf1play_strerror(GF1PLAY_ERROR_NULL_HANDLE), "the player handle is NULL");
  // Destroying NULL has no result to compare; the test passes this line by getting beyond it. A
  // NULL given to create is reported as a bad argument, not as a null handle.
  gf1play_destroy(nullptr);
  EXPECT_EQ(gf1play_create(nullptr), GF1PLAY_ERROR_ARGUMENT);
}

// Walks the same table on a player without a song. One player takes the calls in turn, so a
// refused call must not change the answer to the next one.
TEST(CapiErrors, CallsOnTheSongNeedOne) {
  Player p;
  for (const Call& c : everyCall()) {
    const std::string name = c.name;
    // Leaves out what works without a song: settings, callbacks, loading and unloading. find() ==
    // 0 tests for a prefix, so "set_" also covers the three callback setters, and "get_int"
    // doesn't catch get_info or get_instrument. Of the 26 entries 12 are skipped and 14 checked. A
    // new entry whose name starts with one of these prefixes is skipped without notice.
    if (name.find("set_") == 0 || name.find("get_int") == 0 || name.find("get_double") == 0 ||
        name.find("get_string") == 0 || name.find("load") == 0 || name == "unload")
      continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(c.call(p), GF1PLAY_ERROR_STATE);
    EXPECT_STREQ(gf1play_error_message(p), "no song is loaded");
  }
}

// A call with one thing wrong in it, and the message it must leave behind.
struct BadArgument {
  const char* name;
  std::function<long(gf1play_player*)> call;
  // The exact text, or nullptr where the test asks only that there is some message.
  const char* message;
};

// Runs each bad call on one player with a song. The song is loaded first because many of these
// calls would otherwise stop at GF1PLAY_ERROR_STATE and never show how they treat their arguments.
TEST(CapiErrors, BadArgumentsAndSizesAreRefusedWithTheirCause) {
  Player p;
  ASSERT_EQ(gf1play_load_file(p, zwipoPath().c_str()), GF1PLAY_OK);
  static std::int16_t frames[64];
  static long value;
  // Only its size is used, as the size that goes with a NULL buffer.
  static char text[8];
  // Several cases sit one step outside a limit, so that a shifted bound shows: rate 7999 against
  // 8000, volume 51 against 50, and (1 << 24) + 1 = 16777217 frames against 16777216. The load
  // cases also check that a refused load leaves the present song alone, which the render after the
  // loop relies on.
  const BadArgument cases[] = {
      {"render_null_buffer", [](gf1play_player* h) { return gf1play_render(h, nullptr, 16); }, "the buffer is NULL"},
      {"render_no_frames", [](gf1play_player* h) { return gf1play_render(h, frames, 0); },
       "a render asks for 1 to 16777216 frames, not 0"},
      {"render_too_many", [](gf1play_player* h) { return gf1play_render(h, frames, (1u << 24) + 1); },
       "a render asks for 1 to 16777216 frames, not 16777217"},
      {"load_memory_null", [](gf1play_player* h) { return gf1play_load_memory(h, nullptr, 10); },
       "the module's data is NULL"},
      {"load_memory_empty", [](gf1play_player* h) { return gf1play_load_memory(h, "x", 0); },
       "the module's size is 0"},
      {"load_file_null", [](gf1play_player* h) { return gf1play_load_file(h, nullptr); }, "the module's path is NULL"},
      {"rate_low", [](gf1play_player* h) { return gf1play_set_int(h, "rate", 7999); },
       "\"rate\" must be 8000 to 192000, or 0 for the card's own rate, not 7999"},
      {"volume_high", [](gf1play_player* h) { return gf1play_set_int(h, "volume", 51); },
       "\"volume\" must be -1 (auto) or -16 to 50, not 51"},
      {"loops_zero", [](gf1play_player* h) { return gf1play_set_int(h, "loops", 0); },
       "\"loops\" must be 1 to 1000, not 0"},
      {"seconds_zero", [](gf1play_player* h) { return gf1play_set_double(h, "seconds", 0); },
       "\"seconds\" must be from 0.001 to 86400"},
      {"ultrasnd_control", [](gf1play_player* h) { return gf1play_set_string(h, "ultrasnd", "220\n"); },
       "\"ultrasnd\" must be printable ASCII, as DOS's environment holds it"},
      {"key_null", [](gf1play_player* h) { return gf1play_get_int(h, nullptr, &value); },
       "the setting's name is NULL"},
      {"get_int_null", [](gf1play_player* h) { return gf1play_get_int(h, "rate", nullptr); },
       "the place for the value is NULL"},
      {"get_string_null_buffer", [](gf1play_player* h) { return gf1play_get_string(h, "name", nullptr, 8); },
       "the buffer is NULL but its size is not 0"},
      {"info_text_null_buffer", [](gf1play_player* h) { return gf1play_info_text(h, nullptr, sizeof text); },
       "the buffer is NULL but its size is not 0"},
      {"channel_33", [](gf1play_player* h) {
         // Channels count from 0, so index 32 asks for the 33rd, one past the last valid index 31.
         auto c = sized<gf1play_channel>();
         return gf1play_get_channel(h, 32, &c);
       }, "channel 32 is not from 0 to 31"},
      {"voice_negative", [](gf1play_player* h) {
         // The index keeps its sign up to the message, which must say -1 and not a large unsigned
         // number.
         auto v = sized<gf1play_voice>();
         return gf1play_get_voice(h, -1, &v);
       }, "voice -1 is not from 0 to 31"},
      {"position_small_struct", [](gf1play_player* h) {
         // Set by hand instead of through sized(), to claim a struct too small for a position. The
         // call must refuse it even though the memory behind the pointer is large enough.
         gf1play_position v{};
         v.struct_size = 8;
         return gf1play_get_position(h, &v);
       }, nullptr},
      {"position_null", [](gf1play_player* h) { return gf1play_get_position(h, nullptr); }, "the position is NULL"},
      {"instrument_past_end", [](gf1play_player* h) {
         // An index far beyond the song's instruments. The message is left open.
         auto v = sized<gf1play_instrument>();
         return gf1play_get_instrument(h, 1000, &v);
       }, nullptr},
      {"seek_order_past_end", [](gf1play_player* h) { return gf1play_seek_order(h, 200, 0); }, nullptr},
      {"seek_seconds_negative", [](gf1play_player* h) { return gf1play_seek_seconds(h, -1); },
       "a time to seek to is 0 to 86400 seconds"},
      {"command_unknown", [](gf1play_player* h) { return gf1play_command(h, 99, 0); },
       "no command has the number 99"},
      {"command_mute_0", [](gf1play_player* h) { return gf1play_command(h, GF1PLAY_COMMAND_MUTE, 0); }, nullptr},
      {"command_text_bad", [](gf1play_player* h) { return gf1play_command_text(h, "louder"); }, nullptr},
      {"command_text_null", [](gf1play_player* h) { return gf1play_command_text(h, nullptr); }, "the command is NULL"},
  };
  for (const BadArgument& c : cases) {
    // The cases share one loop body, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(p), GF1PLAY_ERROR_ARGUMENT);
    const std::string message = gf1play_error_message(p);
    // The pointer is tested first because comparing a std::string with a null char pointer is
    // undefined.
    if (c.message) {
      EXPECT_EQ(message, c.message);
    } else {
      EXPECT_FALSE(message.empty());
    }
  }
  // The song is still there and plays.
  EXPECT_EQ(gf1play_render(p, frames, 32), 32);
  // The last refused call left a message, so the empty text shows that a successful call clears
  // it.
  EXPECT_STREQ(gf1play_error_message(p), "");
}

// Settings are looked up by name and type together. "ultrasnd" exists as a string and "rate" as an
// int, yet asking for either through the other type's function gives the same code as a name that
// doesn't exist.
TEST(CapiErrors, UnknownSettingsAreNamed) {
  Player p;
  long value = 0;
  EXPECT_EQ(gf1play_set_int(p, "speed", 3), GF1PLAY_ERROR_KEY);
  EXPECT_STREQ(gf1play_error_message(p), "no int setting is called \"speed\"");
  EXPECT_EQ(gf1play_get_int(p, "ultrasnd", &value), GF1PLAY_ERROR_KEY);
  EXPECT_EQ(gf1play_set_string(p, "rate", "44100"), GF1PLAY_ERROR_KEY);
  // A known name can give the key error too: "output_rate" can't be set, and the message alone
  // tells this apart from an unknown name.
  EXPECT_EQ(gf1play_set_int(p, "output_rate", 44100), GF1PLAY_ERROR_KEY);
  EXPECT_STREQ(gf1play_error_message(p), "\"output_rate\" is read only");
}

// The smallest song these tests need: one pattern of four channels with one cell set, and one
// sample of 256 bytes. The single pattern gives a single order, which the start order test counts
// on.
std::vector<std::uint8_t> smallMod() {
  ModSong song;
  ModPattern pattern(4);
  pattern.set(0, 0, {428, 1, 0, 0});
  song.patterns.push_back(pattern);
  ModSample s;
  s.data.assign(256, 40);
  song.samples.push_back(s);
  return buildMod(song);
}

// The version word holds the major number in its high byte and the minor in its low byte, so
// 0x0103 is 1.03, one step below the oldest version accepted.
std::vector<std::uint8_t> oldXm() {
  XmSong song;
  song.version = 0x0103;
  song.patterns.push_back({});
  return buildXm(song);
}

// A module image, the code its load must return and the full message. The bytes belong to the
// entry, so they stay valid while the load reads them.
struct LoadFailure {
  const char* name;
  std::vector<std::uint8_t> bytes;
  int code;
  const char* message;
};

// Checks that a failure is told the same way three times: by the returned code, by the message and
// by the "load_status" setting. The first two images differ in kind: 2000 bytes of 'x' are long
// enough to be examined and are not recognised, while 100 bytes end too early and count as a read
// error.
TEST(CapiErrors, ModulesThatFailTheLoadGiveTheLoadersStatus) {
  std::vector<std::uint8_t> truncated = smallMod();
  // A four-channel MOD has a 1084-byte header and 64 x 4 x 4 = 1024 bytes for each pattern, so
  // 1200 bytes end inside the first pattern. The header is whole and the module is recognised,
  // which makes this a read error and not GF1PLAY_ERROR_NOT_MODULE.
  truncated.resize(1200);
  const LoadFailure cases[] = {
      {"no_module", std::vector<std::uint8_t>(2000, 'x'), GF1PLAY_ERROR_NOT_MODULE,
       "memory: not a recognised module format (or the file breaks the limits of its format)"},
      {"shorter_than_a_header", std::vector<std::uint8_t>(100, 0), GF1PLAY_ERROR_READ,
       "memory: read error: the file is truncated or cannot be read"},
      {"truncated_mod", truncated, GF1PLAY_ERROR_READ,
       "memory: read error: the file is truncated or cannot be read"},
      {"xm_1_03", oldXm(), GF1PLAY_ERROR_XM_TOO_OLD, "memory: XM version below 1.04, which this player does not read"},
  };
  for (const LoadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case, so that no status or message is left over from the one before.
    Player p;
    EXPECT_EQ(gf1play_load_memory(p, c.bytes.data(), c.bytes.size()), c.code);
    // The "memory: " in front takes the place of the path that a load from a file puts there.
    EXPECT_STREQ(gf1play_error_message(p), c.message);
    long status = -1;
    EXPECT_EQ(gf1play_get_int(p, "load_status", &status), GF1PLAY_OK);
    // The macro turns the library's code into the loader's status number, so the two must name the
    // same failure.
    EXPECT_EQ(status, GF1PLAY_LOAD_STATUS(c.code));
    // No song after a failed load.
    std::int16_t frames[8];
    EXPECT_EQ(gf1play_render(p, frames, 4), GF1PLAY_ERROR_STATE);
  }
}

// Counts on the build directory holding no file of this name. The player's message puts the path
// in front of the cause, while gf1play_strerror knows only the code and gives the cause alone.
TEST(CapiErrors, AFileThatCannotBeOpenedIsNamed) {
  Player p;
  const std::string path = std::string(ZV_BUILD_DIR) + "/no-such-module.xm";
  EXPECT_EQ(gf1play_load_file(p, path.c_str()), GF1PLAY_ERROR_CANNOT_OPEN);
  EXPECT_EQ(gf1play_error_message(p), path + ": the file cannot be opened");
  EXPECT_STREQ(gf1play_strerror(GF1PLAY_ERROR_CANNOT_OPEN), "the file cannot be opened");
}

TEST(CapiErrors, AFileThatIsNoModuleIsNamed) {
  Player p;
  // A text file that CMake keeps in its build directory, so the test needs no file of its own. It
  // must be long enough for the header to be read, or the load would end in a read error like the
  // 100-byte image above.
  const std::string path = std::string(ZV_BUILD_DIR) + "/CMakeCache.txt";
  EXPECT_EQ(gf1play_load_file(p, path.c_str()), GF1PLAY_ERROR_NOT_MODULE);
  EXPECT_EQ(gf1play_error_message(p),
            path + ": not a recognised module format (or the file breaks the limits of its format)");
}

// The setting is accepted while no song is there to check it against, so the refusal comes at the
// load. The module itself is good, and the code is therefore the argument error and not one of the
// loader's. With one order, only 0 is valid and 5 lies beyond it.
TEST(CapiErrors, AStartOrderTheSongLacksIsRefused) {
  Player p;
  const auto mod = smallMod();
  ASSERT_EQ(gf1play_set_int(p, "start_order", 5), GF1PLAY_OK);
  EXPECT_EQ(gf1play_load_memory(p, mod.data(), mod.size()), GF1PLAY_ERROR_ARGUMENT);
  EXPECT_STREQ(gf1play_error_message(p), "memory: \"start_order\" 5: the song has 1 orders (0 to 0)");
}

// 12345 is none of the library's codes in this list; a number like that must get a text as well.
TEST(CapiErrors, EveryCodeHasAText) {
  for (int code : {GF1PLAY_OK, GF1PLAY_ERROR_NULL_HANDLE, GF1PLAY_ERROR_ARGUMENT, GF1PLAY_ERROR_KEY,
                   GF1PLAY_ERROR_STATE, GF1PLAY_ERROR_MEMORY, GF1PLAY_ERROR_INTERNAL, GF1PLAY_ERROR_CANNOT_OPEN,
                   GF1PLAY_ERROR_OUT_OF_MEMORY, GF1PLAY_ERROR_NOT_MODULE, GF1PLAY_ERROR_XM_TOO_OLD,
                   GF1PLAY_ERROR_READ, 12345}) {
    SCOPED_TRACE(code);
    // Asserted and not just expected, because building a std::string from a null pointer in the
    // next line is undefined.
    ASSERT_NE(gf1play_strerror(code), nullptr);
    EXPECT_GT(std::string(gf1play_strerror(code)).size(), 5u);
  }
}

// A callback may read the player but not play it.
TEST(CapiErrors, ACallbackMayOnlyReadItsPlayer) {
  Player p;
  ASSERT_EQ(gf1play_load_file(p, zwipoPath().c_str()), GF1PLAY_OK);
  // Carries the handle into the callback and the results out of it. The two codes start at values
  // the test doesn't expect, so a callback that never stored anything can't pass.
  struct Seen {
    gf1play_player* p;
    long renderCode = 0;
    int positionCode = -1;
    int rows = 0;
  } seen{p};
  // The library takes a plain function and a user pointer, so the lambda captures nothing and
  // reaches seen through user. seen has to stay alive for as long as rows are rendered.
  gf1play_set_row_callback(
      p,
      [](void* user, const gf1play_row*) {
        auto* s = static_cast<Seen*>(user);
        std::int16_t frames[8];
        // Called while the outer render is still at work on the same player. It must return the
        // state error at once instead of playing on, and it gets a buffer of its own, four frames
        // at two values each, so the outer one isn't involved.
        s->renderCode = gf1play_render(s->p, frames, 4);
        auto pos = sized<gf1play_position>();
        s->positionCode = gf1play_get_position(s->p, &pos);
        // The codes are overwritten at each row, so the checks below see those of the last one.
        ++s->rows;
      },
      &seen);
  std::vector<std::int16_t> frames(2 * 44100);
  // The full count shows that the refused inner calls did not cut the outer render short. The
  // stretch has to be long enough for at least one row to be played, which the check on rows
  // confirms.
  ASSERT_EQ(gf1play_render(p, frames.data(), 44100), 44100);
  EXPECT_GT(seen.rows, 0);
  EXPECT_EQ(seen.renderCode, GF1PLAY_ERROR_STATE);
  EXPECT_EQ(seen.positionCode, GF1PLAY_OK);
}

}  // namespace
}  // namespace zv::testing
