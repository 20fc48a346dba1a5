#include "platform/machine.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/memory_map.h"
#include "platform/pit.h"

namespace zv {
namespace {

TEST(Machine, EventsRunInTimeOrderAndThenSchedulingOrder) {
  Machine m;
  std::vector<int> order;
  m.schedule(300, [&] { order.push_back(3); });
  m.schedule(100, [&] { order.push_back(1); });
  m.schedule(100, [&] { order.push_back(2); });
  auto dropped = m.schedule(200, [&] { order.push_back(99); });
  m.cancel(dropped);
  m.waitUntil(250);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(m.now(), 250);
  m.waitUntil(300);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Machine, InterruptWaitsWhileInterruptsAreDisabled) {
  Machine m;
  int calls = 0;
  m.setVector(0x0D, m.registerNative([&](Regs&) {
    ++calls;
    m.out8(0x20, 0x20);
  }));
  m.out8(0x21, 0x00);  // open every master line
  m.disableInterrupts();
  m.raiseIrq(5);
  m.waitUntil(1000);
  EXPECT_EQ(calls, 0);
  m.enableInterrupts();
  EXPECT_EQ(calls, 1);
}

// The interrupt flag belongs to the thread it is asked on: a handler running
// on the clock's thread does not turn the foreground's interrupts off, so the
// foreground's own disabled section still waits for that handler to end.
TEST(Machine, HandlerOnAnotherThreadLeavesTheForegroundsInterruptsOn) {
  Machine m;
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  bool handlerDone = false;
  bool sawOffInHandler = false;
  m.setVector(0x0D, m.registerNative([&](Regs&) {
    sawOffInHandler = !m.interruptsEnabled();
    entered.set_value();
    released.wait();
    handlerDone = true;
    m.out8(0x20, 0x20);
  }));
  m.out8(0x21, 0x00);
  m.schedule(5, [&] { m.raiseIrq(5); });
  std::thread clock([&] { m.advanceTo(10); });
  entered.get_future().wait();
  EXPECT_TRUE(m.interruptsEnabled());
  release.set_value();
  {
    InterruptsOff off(m);
    EXPECT_TRUE(handlerDone);
  }
  clock.join();
  EXPECT_TRUE(sawOffInHandler);
}

TEST(Machine, ClockMovesOnWhileTheForegroundHoldsInterruptsOff) {
  Machine m;
  int calls = 0;
  m.setVector(0x0D, m.registerNative([&](Regs&) {
    ++calls;
    m.out8(0x20, 0x20);
  }));
  m.out8(0x21, 0x00);
  m.schedule(5, [&] { m.raiseIrq(5); });
  m.disableInterrupts();
  // The clock's thread runs the event and returns without waiting for the
  // disabled section; the request is delivered when it ends.
  std::thread clock([&] { m.advanceTo(10); });
  clock.join();
  EXPECT_EQ(m.now(), 10);
  EXPECT_EQ(calls, 0);
  m.enableInterrupts();
  EXPECT_EQ(calls, 1);
}

TEST(Machine, LineIsNotDeliveredAgainBeforeItsEndOfInterrupt) {
  Machine m;
  int calls = 0;
  m.setVector(0x0B, m.registerNative([&](Regs&) { ++calls; }));  // IRQ 3, never acknowledged
  m.out8(0x21, 0x00);
  m.raiseIrq(3);
  m.waitUntil(10);
  m.raiseIrq(3);
  m.waitUntil(20);
  EXPECT_EQ(calls, 1);
  m.out8(0x20, 0x20);  // the acknowledgement lets the pending request through
  EXPECT_EQ(calls, 2);
}

TEST(Machine, SlaveLinesArriveThroughTheCascade) {
  Machine m;
  int calls = 0;
  m.setVector(0x73, m.registerNative([&](Regs&) {  // IRQ 11
    ++calls;
    m.out8(0xA0, 0x20);
    m.out8(0x20, 0x20);
  }));
  m.raiseIrq(11);
  m.waitUntil(1);
  EXPECT_EQ(calls, 0);  // masked at the slave
  m.out8(0xA1, 0xF7);
  EXPECT_EQ(calls, 1);
}

TEST(Machine, BusIrq2ArrivesOnLine9AndReachesTheIrq2Vector) {
  Machine m;
  int calls = 0;
  m.setVector(0x0A, m.registerNative([&](Regs&) {
    ++calls;
    m.out8(0x20, 0x20);
  }));
  m.out8(0x21, static_cast<std::uint8_t>(m.in8(0x21) & ~0x04));
  m.raiseIrq(9);
  m.waitUntil(1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(m.pic().inService(0), 0);
  EXPECT_EQ(m.pic().inService(1), 0);
}

TEST(Pit, BiosRateAndReprogrammedRate) {
  Machine m;
  Pit pit(m);
  m.waitUntil(kNanosPerSecond);
  EXPECT_EQ(m.memory().read32(memory_map::kBiosTickCount), 18u);  // 18.2 per second
  m.out8(0x43, 0x36);
  m.out8(0x40, 0xA9);  // 1193: about 1000 per second
  m.out8(0x40, 0x04);
  std::uint32_t before = m.memory().read32(memory_map::kBiosTickCount);
  m.waitUntil(2 * kNanosPerSecond);
  EXPECT_EQ(m.memory().read32(memory_map::kBiosTickCount) - before, 1000u);
}

TEST(Machine, NativeRoutinesChainThroughTheVectorTable) {
  Machine m;
  std::vector<int> seen;
  FarPtr first = m.registerNative([&](Regs& r) { seen.push_back(r.ax); });
  m.setVector(0x60, first);
  FarPtr saved = m.vector(0x60);
  m.setVector(0x60, m.registerNative([&](Regs& r) {
    seen.push_back(-1);
    m.callFar(saved, r);
  }));
  Regs r;
  r.ax = 7;
  m.intr(0x60, r);
  EXPECT_EQ(seen, (std::vector<int>{-1, 7}));
}

}  // namespace
}  // namespace zv
