#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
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

// A cancelled event's place is taken by the next one scheduled: the old id
// must neither run the new event's action nor cancel it, and an event that
// has run cannot be cancelled either.
TEST(Machine, AStaleEventIdTouchesNoLaterEvent) {
  Machine m;
  std::vector<int> order;
  const auto first = m.schedule(100, [&] { order.push_back(1); });
  m.schedule(100, [&] { order.push_back(2); });
  m.cancel(first);
  const auto third = m.schedule(100, [&] { order.push_back(3); });
  m.cancel(first);
  m.waitUntil(100);
  m.schedule(200, [&] { order.push_back(4); });
  m.cancel(third);
  m.waitUntil(200);
  EXPECT_EQ(order, (std::vector<int>{2, 3, 4}));
}

// Events that schedule others, thousands in flight and a third cancelled:
// each of the rest runs once, in time order.
TEST(Machine, ManyEventsRunOnceEachInTimeOrder) {
  Machine m;
  std::vector<Nanos> ran;
  std::vector<Machine::EventId> ids;
  for (int i = 0; i < 3000; ++i) {
    const Nanos when = 10 + (i * 7919) % 1000;
    ids.push_back(m.schedule(when, [&m, &ran, when] {
      ran.push_back(when);
      m.schedule(when + 5000, [&ran, when] { ran.push_back(when + 5000); });
    }));
  }
  for (std::size_t i = 0; i < ids.size(); i += 3) m.cancel(ids[i]);
  m.waitUntil(10'000);
  EXPECT_EQ(ran.size(), 2u * 2000);
  EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));
}

// Routines of every size: a few captured numbers (kept inside the event),
// a capture too large for that, one owning memory, and a std::function.
TEST(Machine, EventRoutinesOfEverySizeRunOnceAndCancelledOnesNever) {
  Machine m;
  std::vector<std::string> ran;
  const std::array<std::uint64_t, 8> big{1, 2, 3, 4, 5, 6, 7, 8};
  const std::string owned = "owned";
  const std::function<void()> wrapped = [&ran] { ran.push_back("function"); };
  m.schedule(10, [&ran, n = 1] { ran.push_back("small " + std::to_string(n)); });
  m.schedule(20, [&ran, big] { ran.push_back("big " + std::to_string(big[7])); });
  m.schedule(30, [&ran, owned] { ran.push_back(owned); });
  m.schedule(40, wrapped);
  const auto dropped = m.schedule(35, [&ran, owned] { ran.push_back("cancelled " + owned); });
  m.cancel(dropped);
  m.waitUntil(100);
  EXPECT_EQ(ran, (std::vector<std::string>{"small 1", "big 8", "owned", "function"}));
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

// One processor: a handler runs with the flag clear, cannot set it, and a
// request raised meanwhile waits for the handler's return.
TEST(Machine, HandlersRunWithInterruptsOffAndNeverNest) {
  Machine m;
  std::vector<std::string> seen;
  m.setVector(0x0D, m.registerNative([&](Regs&) {  // IRQ 5
    seen.push_back(m.interruptsEnabled() ? "5 on" : "5 off");
    m.raiseIrq(3);
    m.enableInterrupts();
    m.waitUntil(m.now() + 100);
    seen.push_back(m.interruptsEnabled() ? "5 ends on" : "5 ends off");
    m.out8(0x20, 0x20);
  }));
  m.setVector(0x0B, m.registerNative([&](Regs&) {  // IRQ 3
    seen.push_back("3");
    m.out8(0x20, 0x20);
  }));
  m.out8(0x21, 0x00);
  m.schedule(5, [&] { m.raiseIrq(5); });
  m.waitUntil(10);
  EXPECT_EQ(seen, (std::vector<std::string>{"5 off", "5 ends off", "3"}));
  EXPECT_TRUE(m.interruptsEnabled());
  EXPECT_EQ(m.now(), 105);  // the handler's wait moved the clock past the foreground's target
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
  // The event runs in the disabled section's wait; its request is delivered
  // when the section ends.
  m.waitUntil(10);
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

// Requests that wait together come in priority order: the slave's lines
// stand at the master's line 2, ahead of line 3. A handler that ends its
// interrupt before the last of its work (a non-specific EOI ends the line of
// highest priority in service) lets nothing in before it returns.
TEST(Machine, WaitingRequestsArriveInPriorityOrder) {
  Machine m;
  std::vector<std::uint8_t> order;
  for (const std::uint8_t vec : {std::uint8_t{0x0B}, std::uint8_t{0x0D}}) {
    m.setVector(vec, m.registerNative([&m, &order, vec](Regs&) {
      order.push_back(vec);
      m.out8(0x20, 0x20);
      m.raiseIrq(4);  // masked: never comes
    }));
  }
  m.setVector(0x73, m.registerNative([&](Regs&) {
    order.push_back(0x73);
    m.out8(0xA0, 0x20);
    m.out8(0x20, 0x20);
  }));
  m.out8(0x21, 0xD3);  // lines 2, 3 and 5 open
  m.out8(0xA1, 0xF7);  // line 11 open
  m.disableInterrupts();
  m.raiseIrq(5);
  m.raiseIrq(3);
  m.raiseIrq(11);
  m.enableInterrupts();
  EXPECT_EQ(order, (std::vector<std::uint8_t>{0x73, 0x0B, 0x0D}));
  EXPECT_EQ(m.pic().inService(0), 0);
  EXPECT_EQ(m.pic().inService(1), 0);
  EXPECT_EQ(m.pic().requested(0), 0x10);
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
