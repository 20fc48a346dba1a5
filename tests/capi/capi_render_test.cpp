// The library's frames: the same whether the module comes as a file or as
// bytes, however the caller cuts the render, in 16-bit or float; seeking,
// the duration, the commands and the callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "capi/capi_rig.h"

namespace zv::testing {
namespace {

// Drives the library through its C interface and checks what comes back, mostly by rendering one
// song along two paths and comparing the frames exactly. A typical test creates a Player, applies
// its settings and callbacks, loads a module and pulls interleaved stereo frames until a render
// returns none. The tests share no handle, so each starts from a new one. This cap bounds the
// songs loaded with loadFile; tests that need another length set their own before loading.
constexpr double kCap = 12;  // seconds of each song: enough to cross orders

// Settings such as rate, format or callbacks are made by the tests before this call, as it loads
// at once. A failed ASSERT here leaves only this helper: the test is marked as failed but goes on.
void loadFile(gf1play_player* p, const std::string& path) {
  ASSERT_EQ(gf1play_set_double(p, "seconds", kCap), GF1PLAY_OK);
  ASSERT_EQ(gf1play_load_file(p, path.c_str()), GF1PLAY_OK) << gf1play_error_message(p);
}

TEST(CapiRender, BytesGiveTheFramesOfTheFile) {
  Player fromFile;
  loadFile(fromFile, zwipoPath());
  Player fromBytes;
  const auto bytes = fileBytes(zwipoPath());
  gf1play_set_double(fromBytes, "seconds", kCap);
  ASSERT_EQ(gf1play_load_memory(fromBytes, bytes.data(), bytes.size()), GF1PLAY_OK);
  const auto a = renderAll(fromFile);
  // No rate is set, so the run is at 44100: 12 s are 529200 frames, or 1058400 samples.
  EXPECT_EQ(a.size(), 2 * static_cast<std::size_t>(std::llround(kCap * 44100)) + 2 * 0) << "frames of the cap";
  EXPECT_EQ(a, renderAll(fromBytes));
}

TEST(CapiRender, ThePiecesTheCallerAsksForDoNotChangeTheFrames) {
  std::vector<std::int16_t> whole;
  // The cap at 48000 is 576000 frames. The first size asks for more than that in one call, 512
  // divides it evenly into 1125 pieces, and 333 leaves a last piece of 243.
  for (std::size_t chunk : {std::size_t{1} << 20, std::size_t{512}, std::size_t{333}}) {
    SCOPED_TRACE(chunk);
    Player p;
    gf1play_set_int(p, "rate", 48000);
    loadFile(p, kTecnoballzMod);
    const auto frames = renderAll(p, chunk);
    // The first pass becomes the reference for the others. Should every pass give nothing, they
    // would all agree, which is why the size is checked after the loop.
    if (whole.empty()) {
      whole = frames;
    } else {
      EXPECT_EQ(frames, whole);
    }
  }
  EXPECT_GT(whole.size(), 0u);
}

TEST(CapiRender, FloatFramesAreTheSixteenBitOnesOver32768) {
  Player s16;
  loadFile(s16, kPachiS3m);
  Player f32;
  gf1play_set_int(f32, "format", GF1PLAY_FORMAT_F32);
  loadFile(f32, kPachiS3m);
  const auto ints = renderAll(s16);
  std::vector<float> floats;
  // The buffer counts samples and the render call counts frames, so 1000 frames need 2000 floats.
  std::vector<float> buffer(2 * 1000);
  long n = 0;
  while ((n = gf1play_render(f32, buffer.data(), 1000)) > 0) floats.insert(floats.end(), buffer.begin(), buffer.begin() + 2 * n);
  ASSERT_EQ(floats.size(), ints.size());
  for (std::size_t i = 0; i < ints.size(); ++i) {
    // Exact equality is sound here: a float holds every 16-bit integer, and dividing by a power of
    // two loses nothing. For example, -16384 gives exactly -0.5.
    if (floats[i] != static_cast<float>(ints[i]) / 32768.0f) FAIL() << "sample " << i;
  }
}

TEST(CapiRender, TheCardsOwnRateIsItsRateWhenTheSongStarts) {
  Player p;
  gf1play_set_int(p, "rate", GF1PLAY_RATE_CARD);
  loadFile(p, zwipoPath());
  long rate = 0;
  ASSERT_EQ(gf1play_get_int(p, "output_rate", &rate), GF1PLAY_OK);
  auto card = sized<gf1play_card>();
  ASSERT_EQ(gf1play_get_card(p, &card), GF1PLAY_OK);
  EXPECT_EQ(rate, std::lround(card.output_rate));
  EXPECT_EQ(card.port, 0x220);
}

TEST(CapiRender, ARunEndsWithZeroFrames) {
  Player p;
  // Half a second at 44100 is 22050 frames, so the second request for 20000 gets the remaining
  // 2050 and the third gets 0.
  gf1play_set_double(p, "seconds", 0.5);
  ASSERT_EQ(gf1play_load_file(p, zwipoPath().c_str()), GF1PLAY_OK);
  std::vector<std::int16_t> buffer(2 * 30000);
  EXPECT_EQ(gf1play_render(p, buffer.data(), 20000), 20000);
  EXPECT_EQ(gf1play_render(p, buffer.data(), 20000), 22050 - 20000);
  EXPECT_EQ(gf1play_render(p, buffer.data(), 20000), 0);
  auto pos = sized<gf1play_position>();
  ASSERT_EQ(gf1play_get_position(p, &pos), GF1PLAY_OK);
  EXPECT_EQ(pos.ended, 1);
  EXPECT_EQ(pos.frames, 22050);
}

TEST(CapiRender, TheDurationIsTheRunsLength) {
  Player p;
  gf1play_set_int(p, "rate", 22050);
  loadFile(p, kTecnoballzMod);
  double seconds = 0;
  // Starts at a value the test does not accept, so a call that left it unwritten would fail.
  int ended = -1;
  ASSERT_EQ(gf1play_get_duration(p, &seconds, &ended), GF1PLAY_OK);
  EXPECT_EQ(ended, 0) << "the cap comes first";
  EXPECT_DOUBLE_EQ(seconds, kCap);
  // Rendering after the duration query also shows that the query used up none of the run. The
  // tolerance of 0.01 s is about 220 frames at this rate.
  const auto frames = renderAll(p);
  EXPECT_NEAR(static_cast<double>(frames.size() / 2) / 22050, seconds, 0.01);
}

TEST(CapiRender, ASongThatEndsBeforeTheCapSaysSo) {
  Player p;
  // No cap is set, so the song's own end decides the duration.
  ASSERT_EQ(gf1play_load_file(p, zwipoPath().c_str()), GF1PLAY_OK);
  double seconds = 0;
  int ended = 0;
  ASSERT_EQ(gf1play_get_duration(p, &seconds, &ended), GF1PLAY_OK);
  EXPECT_EQ(ended, 1);
  EXPECT_GT(seconds, 30);
  EXPECT_LT(seconds, 1200);
}

// A seek forward and one back to the same time give the same frames after.
TEST(CapiRender, SeekingToATimeGivesTheSameFramesFromAnyWhere) {
  Player forward;
  loadFile(forward, zwipoPath());
  ASSERT_EQ(gf1play_seek_seconds(forward, 5), GF1PLAY_OK);
  Player back;
  loadFile(back, zwipoPath());
  // Eight seconds are rendered first, so the seek to 5 has to go backwards, and the 12 s cap still
  // leaves music to compare after it.
  std::vector<std::int16_t> buffer(2 * 44100 * 8);
  ASSERT_EQ(gf1play_render(back, buffer.data(), 44100 * 8), 44100 * 8);
  ASSERT_EQ(gf1play_seek_seconds(back, 5), GF1PLAY_OK);
  auto a = sized<gf1play_position>();
  auto b = sized<gf1play_position>();
  gf1play_get_position(forward, &a);
  gf1play_get_position(back, &b);
  // The seek may land up to 2 ms from the time asked for, but both handles must land on the same
  // spot.
  EXPECT_NEAR(a.seconds, 5, 0.002);
  EXPECT_DOUBLE_EQ(a.seconds, b.seconds);
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.row, b.row);
  EXPECT_EQ(renderAll(forward), renderAll(back));
}

TEST(CapiRender, SeekingToAnOrderAndRowStopsAtTheRow) {
  Player p;
  loadFile(p, kTecnoballzMod);
  ASSERT_EQ(gf1play_seek_order(p, 2, 16), GF1PLAY_OK);
  auto pos = sized<gf1play_position>();
  ASSERT_EQ(gf1play_get_position(p, &pos), GF1PLAY_OK);
  EXPECT_EQ(pos.order, 2);
  EXPECT_EQ(pos.row, 16);
  // The rows passed over on the way do not count as rendered frames.
  EXPECT_EQ(pos.frames, 0);
}

// The largest distance from zero over both channels, 0 for no frames. It is taken as int because
// -32768 has no positive counterpart in 16 bits.
int peak(const std::vector<std::int16_t>& frames) {
  int most = 0;
  for (std::int16_t s : frames) most = std::max(most, std::abs(static_cast<int>(s)));
  return most;
}

// Muted channels still start their voices, at the card's lowest volume,
// which is not quite silence.
TEST(CapiRender, ASeekAfterTheEndPlaysTheSongAgain) {
  Player fresh;
  loadFile(fresh, kTecnoballzMod);
  ASSERT_EQ(gf1play_seek_order(fresh, 1, 0), GF1PLAY_OK);
  Player again;
  loadFile(again, kTecnoballzMod);
  renderAll(again);
  std::int16_t frames[8];
  // The run is used up at this point, so the seek below starts from an ended song and not from one
  // still playing.
  ASSERT_EQ(gf1play_render(again, frames, 4), 0);
  ASSERT_EQ(gf1play_seek_order(again, 1, 0), GF1PLAY_OK);
  const auto a = renderAll(fresh);
  EXPECT_GT(a.size(), 0u);
  EXPECT_EQ(renderAll(again), a);
}

TEST(CapiRender, MutingEveryChannelQuietsTheSong) {
  Player loud;
  loadFile(loud, kTecnoballzMod);
  Player p;
  loadFile(p, kTecnoballzMod);
  gf1play_info info = sized<gf1play_info>();
  ASSERT_EQ(gf1play_get_info(p, &info), GF1PLAY_OK);
  ASSERT_EQ(info.channels, 4);
  // Commands count channels from 1, while gf1play_get_channel counts from 0: "unmute 1" below
  // clears the flag of channel 0.
  for (int c = 1; c <= info.channels; ++c) ASSERT_EQ(gf1play_command(p, GF1PLAY_COMMAND_MUTE, c), GF1PLAY_OK);
  std::vector<std::int16_t> buffer(2 * 44100);
  ASSERT_EQ(gf1play_render(p, buffer.data(), 44100), 44100);
  EXPECT_LE(peak(buffer), 16);
  ASSERT_EQ(gf1play_render(loud, buffer.data(), 44100), 44100);
  // The same second without muting must be clearly audible, or the low peak above would prove
  // nothing.
  EXPECT_GT(peak(buffer), 1000);
  auto ch = sized<gf1play_channel>();
  ASSERT_EQ(gf1play_get_channel(p, 0, &ch), GF1PLAY_OK);
  EXPECT_EQ(ch.muted, 1);
  ASSERT_EQ(gf1play_command_text(p, "unmute 1"), GF1PLAY_OK);
  ASSERT_EQ(gf1play_get_channel(p, 0, &ch), GF1PLAY_OK);
  EXPECT_EQ(ch.muted, 0);
}

TEST(CapiRender, TheRowCallbackSeesEveryRowInOrder) {
  Player p;
  struct Rows {
    int count = 0;
    int pattern0 = -2;
    int lastOrder = 0;
    // Below any valid time, so a first row at 0 s still counts as later than the one before.
    double lastSeconds = -1;
    bool ordered = true;
  } rows;
  gf1play_set_row_callback(
      p,
      [](void* user, const gf1play_row* row) {
        auto* r = static_cast<Rows*>(user);
        // Times must strictly rise, while the order may repeat since many rows share one. Once
        // false, the flag stays false.
        r->ordered = r->ordered && row->seconds > r->lastSeconds && row->order >= r->lastOrder;
        r->lastSeconds = row->seconds;
        r->lastOrder = row->order;
        if (r->count == 0) r->pattern0 = row->pattern;
        ++r->count;
      },
      &rows);
  loadFile(p, kTecnoballzMod);
  renderAll(p);
  EXPECT_TRUE(rows.ordered);
  EXPECT_GT(rows.count, 64) << "more than a pattern";
  EXPECT_LT(rows.lastSeconds, kCap);
  EXPECT_EQ(rows.pattern0, 0);
}

TEST(CapiRender, ThePortCallbackSeesTheUploadAndTheVoices) {
  Player p;
  struct Ports {
    long writes = 0;
    long voiceRegisters = 0;
  } ports;
  gf1play_set_port_callback(
      p,
      [](void* user, const gf1play_port_access* a) {
        auto* s = static_cast<Ports*>(user);
        s->writes += a->write;
        // A negative reg is an access with no register, so the lower bound keeps it out of the
        // count.
        if (a->reg >= 0 && a->reg < 0x10) ++s->voiceRegisters;
        EXPECT_TRUE((a->port >= 0x220 && a->port <= 0x22F) || (a->port >= 0x322 && a->port <= 0x327)) << a->port;
      },
      &ports);
  gf1play_set_double(p, "seconds", 1);
  ASSERT_EQ(gf1play_load_file(p, kTecnoballzMod), GF1PLAY_OK);
  renderAll(p);
  EXPECT_GT(ports.writes, 1000);
  EXPECT_GT(ports.voiceRegisters, 100);
}

TEST(CapiRender, TheReportIsGf1playsInfo) {
  Player p;
  gf1play_set_string(p, "name", "tecnoballz.mod");
  loadFile(p, kTecnoballzMod);
  auto info = sized<gf1play_info>();
  ASSERT_EQ(gf1play_get_info(p, &info), GF1PLAY_OK);
  EXPECT_EQ(info.format, GF1PLAY_FORMAT_MOD);
  EXPECT_EQ(info.instruments, 31);
  auto s = sized<gf1play_sample>();
  ASSERT_EQ(gf1play_get_sample(p, 0, 0, &s), GF1PLAY_OK);
  EXPECT_EQ(s.placed, 1);
  // A null buffer of size 0 asks only for the length. That length leaves out the terminator, hence
  // the extra byte below and the resize that drops it again.
  const long length = gf1play_info_text(p, nullptr, 0);
  ASSERT_GT(length, 0);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  EXPECT_EQ(gf1play_info_text(p, text.data(), text.size()), length);
  text.resize(static_cast<std::size_t>(length));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("File:         tecnoballz.mod\nFormat:       MOD\n", 0), 0u) << text;
  EXPECT_NE(text.find(std::string("Song name:    ") + info.title + "\n"), std::string::npos);
}

TEST(CapiRender, ACardSettingWithNoPortPlaysSilenceAndSaysSo) {
  Player p;
  std::string said;
  gf1play_set_log_callback(
      p, [](void* user, const char* line) { *static_cast<std::string*>(user) += line; }, &said);
  gf1play_set_string(p, "ultrasnd", "");
  gf1play_set_double(p, "seconds", 1);
  ASSERT_EQ(gf1play_load_file(p, kTecnoballzMod), GF1PLAY_OK);
  const auto frames = renderAll(p);
  // The run keeps its full length of one second, two samples a frame, although nothing sounds.
  EXPECT_EQ(frames.size(), 2u * 44100);
  EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](std::int16_t s) { return s == 0; }));
  EXPECT_NE(said.find("names no card"), std::string::npos) << said;
}

}  // namespace
}  // namespace zv::testing

// The version a program compiles against, the one the library reports and the
// one the build installs it under are the same.
TEST(CapiVersion, TheHeaderTheLibraryAndTheBuildAgree) {
  EXPECT_STREQ(gf1play_version_string(), GF1PLAY_BUILD_VERSION);
  EXPECT_EQ(gf1play_version(), static_cast<unsigned>(GF1PLAY_VERSION));
}
