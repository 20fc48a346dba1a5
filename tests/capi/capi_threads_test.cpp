// Handles side by side: two songs rendered in two threads at once give the
// bytes each gives alone (each handle has its own PC, and shares nothing).
#include <gtest/gtest.h>

#include <thread>

#include "capi/capi_rig.h"

namespace zv::testing {
namespace {

std::vector<std::int16_t> renderSong(const std::string& path, long rate) {
  Player p;
  gf1play_set_int(p, "rate", rate);
  gf1play_set_double(p, "seconds", 6);
  if (gf1play_load_file(p, path.c_str()) != GF1PLAY_OK) return {};
  return renderAll(p, 2048);
}

TEST(CapiThreads, TwoHandlesInTwoThreadsGiveTheBytesOfEachAlone) {
  const std::vector<std::int16_t> aloneA = renderSong(zwipoPath(), 44100);
  const std::vector<std::int16_t> aloneB = renderSong(kTecnoballzMod, 48000);
  ASSERT_FALSE(aloneA.empty());
  ASSERT_FALSE(aloneB.empty());
  std::vector<std::int16_t> a, b;
  std::thread first([&] { a = renderSong(zwipoPath(), 44100); });
  std::thread second([&] { b = renderSong(kTecnoballzMod, 48000); });
  first.join();
  second.join();
  EXPECT_EQ(a, aloneA);
  EXPECT_EQ(b, aloneB);
}

// One handle, two threads: the lock inside lets one read while the other renders.
TEST(CapiThreads, APositionMayBeReadWhileAnotherThreadRenders) {
  Player p;
  gf1play_set_double(p, "seconds", 4);
  ASSERT_EQ(gf1play_load_file(p, zwipoPath().c_str()), GF1PLAY_OK);
  std::thread renderer([&] { renderAll(p, 1024); });
  int reads = 0;
  for (;;) {
    auto pos = sized<gf1play_position>();
    ASSERT_EQ(gf1play_get_position(p, &pos), GF1PLAY_OK);
    ++reads;
    if (pos.ended) break;
    std::this_thread::yield();
  }
  renderer.join();
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace zv::testing
