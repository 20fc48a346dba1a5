/*
 * Tests the demo's heap and keyboard calls on a fake PC. Each test builds its own FakePc and Demo,
 * so blocks, pending keys and console text do not carry over. A run-time error leaves the demo as
 * a ProgramExit exception, which exitCodeOf turns into a number to compare, while its message
 * lands in the fake's console text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "demo/demo.h"
#include "demo/fake_pc.h"
#include "platform/memory_map.h"

namespace zv::demo {
namespace {

using testing::FakePc;

// Gives the code of the ProgramExit that f throws, or -1 when f returns normally. Other exceptions
// pass through and fail the test.
int exitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return -1;
}

TEST(RuntimeHeap, FourScreenBuffersFitAndTheFifthIsRunTimeError203) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  std::vector<FarPtr> blocks;
  for (int i = 0; i < 4; ++i) blocks.push_back(demo.heap.GetMem(kScreenBufferSize));
  for (const FarPtr b : blocks) {
    EXPECT_EQ(b.offset, 0);
    EXPECT_GE(b.linear(), memory_map::kDemoHeap);
    EXPECT_LE(b.linear() + kScreenBufferSize, memory_map::kDemoHeap + memory_map::kDemoHeapSize);
  }
  // Each block starts at or past the end of the one before, so the four cannot overlap.
  for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_GE(blocks[i].linear(), blocks[i - 1].linear() + kScreenBufferSize);
  EXPECT_EQ(exitCodeOf([&] { demo.heap.GetMem(kScreenBufferSize); }), 203);
  EXPECT_EQ(pc.console, "Runtime error 203 at 0000:02A7.\r\n");
}

TEST(RuntimeHeap, AFreedBlockIsGivenOutAgain) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  const FarPtr a = demo.heap.GetMem(kScreenBufferSize);
  const FarPtr b = demo.heap.GetMem(kScreenBufferSize);
  demo.heap.FreeMem(a, kScreenBufferSize);
  // Two more buffers would still fit elsewhere, so getting a back shows that the gap is reused
  // first.
  EXPECT_EQ(demo.heap.GetMem(kScreenBufferSize), a);
  demo.heap.FreeMem(b, kScreenBufferSize);
  demo.heap.FreeMem(a, kScreenBufferSize);
  EXPECT_EQ(demo.heap.bytesInUse(), 0u);
  // With everything back, the whole cap is free again.
  for (int i = 0; i < 4; ++i) demo.heap.GetMem(kScreenBufferSize);
  EXPECT_EQ(pc.console, "");
}

// The heap keeps its blocks in a table of sixteen: a seventeenth block is
// refused like a full heap, however small, and never written past the table.
TEST(RuntimeHeap, ASeventeenthBlockIsRunTimeError203) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  std::vector<FarPtr> blocks;
  for (int i = 0; i < 16; ++i) blocks.push_back(demo.heap.GetMem(16));
  EXPECT_EQ(exitCodeOf([&] { demo.heap.GetMem(16); }), 203);
  // The refused request adds nothing to the count: sixteen blocks of 16 bytes are still 256.
  EXPECT_EQ(demo.heap.bytesInUse(), 16u * 16u);
  demo.heap.FreeMem(blocks[7], 16);
  EXPECT_EQ(demo.heap.GetMem(16), blocks[7]);
}

TEST(RuntimeHeap, FreeingABlockItDidNotGiveOutIsRunTimeError204) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  const FarPtr a = demo.heap.GetMem(kScreenBufferSize);
  // The segment is that of a live block but the offset is 16 instead of 0, so a match on the
  // segment alone is not enough.
  EXPECT_EQ(exitCodeOf([&] { demo.heap.FreeMem(FarPtr{a.segment, 16}, kScreenBufferSize); }), 204);
  EXPECT_EQ(pc.console, "Runtime error 204 at 0000:02A7.\r\n");
  // The refused free leaves a allocated.
  EXPECT_EQ(demo.heap.bytesInUse(), kScreenBufferSize);
}

TEST(Keys, ExtendedKeyGivesZeroThenItsScanCode) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  pc.keys.push_back({0, 0x00, 0x3B});  // F1
  pc.keys.push_back({0, 'y', 0x15});
  EXPECT_EQ(ReadKey(demo), 0);
  // F1 has already left the queue, so this removes the 'y'.
  pc.keys.pop_front();  // the scan code stays pending with the BIOS buffer empty
  EXPECT_TRUE(KeyPressed(demo));
  EXPECT_EQ(ReadKey(demo), 0x3B);
  EXPECT_FALSE(KeyPressed(demo));
}

TEST(Keys, FlushReadsEveryPendingKeyAndNoMore) {
  FakePc pc;
  Demo demo(pc.m, pc.data);
  pc.keys.push_back({0, 'a', 0x1E});
  pc.keys.push_back({0, 0x00, 0x48});
  pc.keys.push_back({5, 27, 0x01});  // pending only from the fifth retrace on
  FlushKeys(demo);
  EXPECT_EQ(pc.keys.size(), 1u);
  // The extended key takes two reads; a flush that stopped after its 0 would leave 48h here.
  EXPECT_EQ(demo.pendingScanCode, 0);
}

}  // namespace
}  // namespace zv::demo
