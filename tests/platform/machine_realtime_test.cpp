// The machine in real time: the clock follows the host's, and the program's
// thread alone runs the events and the interrupt handlers, between its port
// accesses and in its waits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/simulated_clock.h"
#include "platform/vga.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr Nanos kMs = 1'000'000;

Nanos since(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count();
}

// Installs routine on the vector of line (0..7) and opens every master line.
void onLine(Machine& m, int line, std::function<void()> routine) {
  m.setVector(static_cast<std::uint8_t>(0x08 + line), m.registerNative([routine](Regs&) { routine(); }));
  m.out8(0x21, 0x00);
}

// A chip with an index/data port pair at 300h/301h, as the GF1 and the VGA
// have: a data write lands in the register the last index write chose.
struct IndexedChip {
  explicit IndexedChip(Machine& m) {
    m.portBus().map(
        0x300, 0x301, [this](std::uint16_t p) -> std::uint8_t { return p == 0x300 ? selected : 0; },
        [this](std::uint16_t p, std::uint8_t v) {
          if (p == 0x300) {
            selected = v;
            return;
          }
          // The handler uses registers 80h and up and writes values 80h and
          // up; the foreground the others.
          if ((selected >= 0x80) != (v >= 0x80)) ++misdirected;
          regs[selected] = v;
        });
  }
  std::uint8_t selected = 0;
  std::uint8_t regs[256] = {};
  int misdirected = 0;
};

// The program's thread does index/data pairs outside any disabled section
// while the 1 kHz timer's handler does its own, saving and restoring the
// index as a handler must. Were the handler to run beside the foreground,
// their writes would mix; here it runs only between two of the foreground's
// accesses, on the same thread (a shared plain counter shows it to the
// thread checker). On a simulated host clock that moves 10 us a pair, so the
// handler's pace is the host's whatever the machine's load.
TEST(MachineRealTime, TimerHandlerNeverMixesWithABusyForegroundsRegisterWrites) {
  SimulatedClock clock;
  Machine m(TimeMode::RealTime);
  m.setHostClock(&clock);
  Pit pit(m);
  IndexedChip chip(m);
  const auto program = std::this_thread::get_id();
  long shared = 0;
  int calls = 0, elsewhere = 0;
  onLine(m, 0, [&] {
    std::uint8_t saved = m.in8(0x300);
    auto k = static_cast<std::uint8_t>(0x80 | (calls & 0x7F));
    m.out8(0x300, k);
    m.out8(0x301, k);
    m.out8(0x300, saved);
    ++calls;
    ++shared;
    if (std::this_thread::get_id() != program) ++elsewhere;
    m.out8(0x20, 0x20);
  });
  m.startRealTime();
  m.out8(0x43, 0x36);  // channel 0 divisor 1193: about 1000 interrupts a second
  m.out8(0x40, 0xA9);
  m.out8(0x40, 0x04);
  const std::int64_t start = clock.now();
  int pairs = 0;
  while (clock.now() - start < 30 * kMs) {
    auto r = static_cast<std::uint8_t>(pairs & 0x3F);
    m.out8(0x300, r);
    m.out8(0x301, r);
    ++shared;
    ++pairs;
    clock.advanceTo(clock.now() + 10'000);
  }
  EXPECT_EQ(chip.misdirected, 0);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_GE(calls, 29) << "the handler kept pace with the host's clock only at " << calls << " calls in 30 ms";
  EXPECT_EQ(shared, calls + pairs);
}

// Each trigger makes a request that became pending while the program was
// busy elsewhere (here: asleep, touching no port) reach its handler.
struct Trigger {
  const char* name;
  std::function<void(Machine&)> run;
  friend void PrintTo(const Trigger& t, std::ostream* os) { *os << t.name; }
};

class PendingInterrupt : public ::testing::TestWithParam<Trigger> {};

TEST_P(PendingInterrupt, IsDeliveredAtTheProgramsNextPortAccessOrWait) {
  Machine m(TimeMode::RealTime);
  int calls = 0;
  Nanos seenAt = -1;
  onLine(m, 5, [&] {
    ++calls;
    seenAt = m.now();
    m.out8(0x20, 0x20);
  });
  m.startRealTime();
  const Nanos due = m.now() + 1 * kMs;
  m.schedule(due, [&] { m.raiseIrq(5); });
  std::this_thread::sleep_for(4ms);
  EXPECT_EQ(calls, 0) << "nothing but the program's thread runs a handler";
  GetParam().run(m);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenAt, due) << "the handler runs at the clock's time of its request";
  EXPECT_GE(m.now(), 4 * kMs) << "the clock has caught up with the host";
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, PendingInterrupt,
    ::testing::Values(Trigger{"PortRead", [](Machine& m) { m.in8(0x80); }},
                      Trigger{"PortWrite", [](Machine& m) { m.out8(0x80, 0); }},
                      Trigger{"WordAccess", [](Machine& m) { m.out16(0x80, 0); }},
                      Trigger{"WaitForAMomentPast", [](Machine& m) { m.waitUntil(0); }},
                      Trigger{"DelayOfNothing", [](Machine& m) { m.delayMs(0); }},
                      Trigger{"EndOfADisabledSection", [](Machine& m) { InterruptsOff off(m); }}),
    [](const auto& c) { return std::string(c.param.name); });

// A line raised by another host thread (a front end's key, say) is not
// handled there: the program's sleeping wait wakes and runs the handler.
TEST(MachineRealTime, ALineRaisedOnAnotherThreadIsHandledOnTheProgramsThreadDuringItsWait) {
  Machine m(TimeMode::RealTime);
  const auto program = std::this_thread::get_id();
  std::thread::id ranOn;
  Nanos handledAt = 0;
  onLine(m, 1, [&] {
    ranOn = std::this_thread::get_id();
    handledAt = m.now();
    m.out8(0x20, 0x20);
  });
  m.startRealTime();
  std::thread other([&] {
    std::this_thread::sleep_for(5ms);
    m.raiseIrq(1);
  });
  m.waitUntil(m.now() + 60 * kMs);
  other.join();
  EXPECT_EQ(ranOn, program);
  EXPECT_LT(handledAt, 50 * kMs) << "the wait slept on past the request";
}

// The wait runs at most a slice ahead of the host's clock.
TEST(MachineRealTime, AWaitEndsWhenTheHostsClockGetsWithinASliceOfIt) {
  Machine m(TimeMode::RealTime);
  const auto start = SteadyClock::now();
  const Nanos from = m.now();
  m.startRealTime();
  m.delayMs(40);
  EXPECT_GE(since(start), 40 * kMs - Machine::kSlice);
  EXPECT_GE(m.now() - from, 40 * kMs);
  EXPECT_LE(m.now() - from, since(start) + Machine::kSlice) << "the clock ran more than a slice ahead of the host";
}

// The 1 kHz timer's interrupt times over a second of the clock (the machine
// has a Pit).
std::vector<Nanos> timerTimes(Machine& m, const std::function<void()>& atEach) {
  std::vector<Nanos> times;
  onLine(m, 0, [&] {
    times.push_back(m.now());
    atEach();
    m.out8(0x20, 0x20);
  });
  m.out8(0x43, 0x36);
  m.out8(0x40, 0xA9);
  m.out8(0x40, 0x04);
  m.waitUntil(m.now() + kNanosPerSecond);
  return times;
}

// In real time a wait runs a slice ahead of the host, then sleeps: a sleep a
// slice, and every interrupt at the moment the same run in virtual time has
// it. On a simulated host clock, so the host's pace does not count.
TEST(MachineRealTime, AWaitRunsInSlicesWithEveryInterruptAtItsOwnMoment) {
  Machine virtualTime(TimeMode::Virtual);
  Pit virtualPit(virtualTime);
  const std::vector<Nanos> expected = timerTimes(virtualTime, [] {});

  SimulatedClock clock;
  Machine m(TimeMode::RealTime);
  Pit pit(m);
  m.setHostClock(&clock);
  m.startRealTime();
  const std::int64_t hostStart = clock.now();
  Nanos mostAhead = 0;
  const std::vector<Nanos> times =
      timerTimes(m, [&] { mostAhead = std::max(mostAhead, m.now() - (clock.now() - hostStart)); });
  EXPECT_EQ(times, expected);
  EXPECT_LE(mostAhead, Machine::kSlice) << "the clock ran more than a slice ahead of the host";
  const std::int64_t slices = kNanosPerSecond / Machine::kSlice;
  EXPECT_GE(clock.sleeps(), slices - 2);
  EXPECT_LE(clock.sleeps(), slices + 2) << "a wait slept more often than once a slice";
}

// Where the host takes the program's thread away for 30 ms (a loaded host
// does), in the middle of a stretch with interrupts off: a handler's port
// accesses, or the foreground's in a disabled section.
struct HostPause {
  const char* name;
  bool inHandler;  // else in the foreground's disabled section
  bool inWait;     // the program waits; else it keeps busy on a port
  friend void PrintTo(const HostPause& p, std::ostream* os) { *os << p.name; }
};

class PausedStretch : public ::testing::TestWithParam<HostPause> {};

// The interrupts that fell due in the pause are all taken after it, each at
// the moment the same run in virtual time has it: none merges with another
// at the controller, so the music loses no tick. On a simulated host clock.
TEST_P(PausedStretch, LosesNoInterrupt) {
  constexpr Nanos kRun = kNanosPerSecond / 2;
  constexpr std::int64_t kPause = 30 * kMs;
  constexpr int kAccessesAfterPause = 300;  // the rest of the stretch
  Machine virtualTime(TimeMode::Virtual);
  Pit virtualPit(virtualTime);
  std::vector<Nanos> expected = timerTimes(virtualTime, [] {});
  std::erase_if(expected, [](Nanos t) { return t >= kRun; });

  SimulatedClock clock;
  Machine m(TimeMode::RealTime);
  Pit pit(m);
  m.setHostClock(&clock);
  m.startRealTime();
  const auto pauseAmid = [&] {
    clock.advanceTo(clock.now() + kPause);
    for (int k = 0; k < kAccessesAfterPause; ++k) m.in8(0x80);
  };
  std::vector<Nanos> times;
  onLine(m, 0, [&] {
    times.push_back(m.now());
    if (GetParam().inHandler && times.size() == 100) pauseAmid();
    m.out8(0x20, 0x20);
  });
  m.out8(0x43, 0x36);  // channel 0 at divisor 1193, as timerTimes sets it
  m.out8(0x40, 0xA9);
  m.out8(0x40, 0x04);
  bool paused = false;
  while (m.now() < kRun + 10 * kMs) {
    if (!GetParam().inHandler && !paused && m.now() >= 100 * kMs) {
      InterruptsOff off(m);
      pauseAmid();
      paused = true;
    }
    if (GetParam().inWait) {
      m.waitUntil(m.now() + 5 * kMs);
    } else {
      m.in8(0x80);
      clock.advanceTo(clock.now() + 10'000);
    }
  }
  std::erase_if(times, [](Nanos t) { return t >= kRun; });
  EXPECT_EQ(times, expected) << times.size() << " interrupts of " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, PausedStretch,
    ::testing::Values(HostPause{"AHandlerInAWait", true, true}, HostPause{"AHandlerAmidBusyForeground", true, false},
                      HostPause{"ADisabledSectionOfABusyForeground", false, false}),
    [](const auto& c) { return std::string(c.param.name); });

// The pace: machine time per host time, as a sound device sets it.
TEST(MachineRealTime, TheClockKeepsThePaceItIsGiven) {
  SimulatedClock clock;
  Machine m(TimeMode::RealTime);
  m.setHostClock(&clock);
  m.startRealTime();
  m.waitUntil(m.now() + kNanosPerSecond);
  m.setPace(1.005);
  const std::int64_t hostFrom = clock.now();
  const Nanos from = m.now();
  m.waitUntil(from + 10 * kNanosPerSecond);
  const double hostSeconds = static_cast<double>(clock.now() - hostFrom) / 1e9;
  EXPECT_NEAR(hostSeconds, 10 / 1.005, 2.0 * Machine::kSlice / 1e9);
}

struct Wait {
  const char* name;
  std::function<void(Machine&)> run;
  friend void PrintTo(const Wait& w, std::ostream* os) { *os << w.name; }
};

class StoppedWait : public ::testing::TestWithParam<Wait> {};

// A long wait, wherever it is, ends with the stop code soon after another
// thread asks for the stop.
TEST_P(StoppedWait, EndsWithTheStopCode) {
  Machine m(TimeMode::RealTime);
  m.portBus().map(
      0x300, 0x300,
      [&m](std::uint16_t) -> std::uint8_t {
        m.waitAfterAccess(m.now() + 10 * kNanosPerSecond);
        return 0;
      },
      [](std::uint16_t, std::uint8_t) {});
  onLine(m, 5, [&] { GetParam().run(m); });
  m.startRealTime();
  std::thread host([&] {
    std::this_thread::sleep_for(5ms);
    m.requestStop(3);
  });
  const auto start = SteadyClock::now();
  int code = -1;
  try {
    GetParam().run(m);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  host.join();
  EXPECT_EQ(code, 3);
  EXPECT_LT(since(start), 5 * kNanosPerSecond) << "the wait ran on to its end";
  EXPECT_TRUE(m.interruptsEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, StoppedWait,
    ::testing::Values(Wait{"WaitUntil", [](Machine& m) { m.waitUntil(m.now() + 10 * kNanosPerSecond); }},
                      Wait{"WaitForTheEndOfTime", [](Machine& m) { m.waitUntil(std::numeric_limits<Nanos>::max()); }},
                      Wait{"Delay", [](Machine& m) { m.delayMs(10'000); }},
                      Wait{"SlowStatusRead", [](Machine& m) { m.in8(0x300); }},
                      Wait{"InsideAHandler",
                           [](Machine& m) {
                             if (m.interruptsEnabled()) {
                               m.raiseIrq(5);  // its handler waits in turn
                               m.waitUntil(m.now() + 10 * kNanosPerSecond);
                             } else {
                               m.delayMs(10'000);
                             }
                           }},
                      Wait{"WithInterruptsOff",
                           [](Machine& m) {
                             InterruptsOff off(m);
                             m.delayMs(10'000);
                           }}),
    [](const auto& c) { return std::string(c.param.name); });

class FailingHandler : public ::testing::TestWithParam<Trigger> {};

// The exception leaves through the program's own call, and the machine stays
// usable: interrupts are on again and the line works once acknowledged.
TEST_P(FailingHandler, ItsExceptionReachesTheProgram) {
  Machine m(TimeMode::RealTime);
  int calls = 0;
  onLine(m, 5, [&] {
    if (++calls == 1) throw std::runtime_error("handler failed");
    m.out8(0x20, 0x20);
  });
  m.startRealTime();
  m.raiseIrq(5);
  EXPECT_THROW(GetParam().run(m), std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(m.interruptsEnabled());
  m.out8(0x20, 0x20);  // the failed handler never acknowledged its line
  m.raiseIrq(5);
  m.in8(0x80);
  EXPECT_EQ(calls, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, FailingHandler,
    ::testing::Values(Trigger{"PortRead", [](Machine& m) { m.in8(0x80); }},
                      Trigger{"Wait", [](Machine& m) { m.waitUntil(m.now() + kMs); }},
                      // Held off by a disabled section, delivered at its end.
                      Trigger{"Enable",
                              [](Machine& m) {
                                m.disableInterrupts();
                                m.in8(0x80);
                                m.enableInterrupts();
                              }},
                      Trigger{"EndOfAnInterruptsOffScope",
                              [](Machine& m) {
                                InterruptsOff off(m);
                                m.in8(0x80);
                              }}),
    [](const auto& c) { return std::string(c.param.name); });

struct HandlerWait {
  const char* name;
  TimeMode mode;
  std::function<void(Machine&)> run;
  friend void PrintTo(const HandlerWait& w, std::ostream* os) { *os << w.name; }
};

class WaitingHandler : public ::testing::TestWithParam<HandlerWait> {};

void pollTwoRetraceStarts(Machine& m) {
  for (int n = 0; n < 2; ++n) {
    while (m.in8(0x3DA) & 0x08) {
    }
    while (!(m.in8(0x3DA) & 0x08)) {
    }
  }
}

// A handler that waits or polls a status port comes back: the clock moves on
// and events run, but the request an event makes meanwhile waits for the
// handler's return.
TEST_P(WaitingHandler, ComesBackAndTakesNoOtherInterruptMeanwhile) {
  Machine m(GetParam().mode);
  Vga vga(m);
  std::vector<std::string> seen;
  Nanos from = 0, to = 0;
  onLine(m, 5, [&] {
    seen.push_back("handler");
    from = m.now();
    m.schedule(m.now() + 1000, [&] {
      seen.push_back("event");
      m.raiseIrq(3);
    });
    GetParam().run(m);
    to = m.now();
    seen.push_back("handler returns");
    m.out8(0x20, 0x20);
  });
  onLine(m, 3, [&] {
    seen.push_back("line 3");
    m.out8(0x20, 0x20);
  });
  m.startRealTime();
  m.raiseIrq(5);
  m.waitUntil(m.now() + kMs);
  EXPECT_EQ(seen, (std::vector<std::string>{"handler", "event", "handler returns", "line 3"}));
  EXPECT_GT(to, from);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, WaitingHandler,
    ::testing::Values(
        HandlerWait{"VirtualDelay", TimeMode::Virtual, [](Machine& m) { m.delayMs(2); }},
        HandlerWait{"VirtualRetracePoll", TimeMode::Virtual, pollTwoRetraceStarts},
        HandlerWait{"RealTimeDelay", TimeMode::RealTime, [](Machine& m) { m.delayMs(2); }},
        HandlerWait{"RealTimeWaitUntil", TimeMode::RealTime, [](Machine& m) { m.waitUntil(m.now() + kMs); }},
        HandlerWait{"RealTimeRetracePoll", TimeMode::RealTime, pollTwoRetraceStarts}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zv
