// A handle with its song loaded and playing holds at most 12 MB of the
// host's heap: its emulated PC (memory, the card's 1 MB, the voice engine's
// ring), the song's run and the resampler.
#include <gtest/gtest.h>
#include <malloc.h>

#include "capi/capi_rig.h"

namespace zv::testing {
namespace {

std::size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

TEST(CapiMemory, AHandleHoldsAtMostTwelveMegabytes) {
  const std::size_t before = heapInUse();
  std::size_t most = 0;
  {
    Player p;
    gf1play_set_double(p, "seconds", 3);
    ASSERT_EQ(gf1play_load_file(p, zwipoPath().c_str()), GF1PLAY_OK);
    std::vector<std::int16_t> buffer(2 * 8192);
    while (gf1play_render(p, buffer.data(), 8192) > 0) most = std::max(most, heapInUse());
  }
  // A sanitizer's allocator keeps its own books.
  if (most <= before) GTEST_SKIP() << "the allocator does not count its blocks here";
  const std::size_t held = most - before;
  EXPECT_LE(held, std::size_t{12} << 20) << held << " bytes";
  EXPECT_GE(held, std::size_t{2} << 20) << "the card's memory and the PC's are in it";
}

}  // namespace
}  // namespace zv::testing
