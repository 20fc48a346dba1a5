#pragma once
// The emulated PC's core: memory, the port bus, the one clock that owns time
// with its event schedule, the interrupt controllers, the interrupt vector
// table and the foreground's interrupt flag.
//
// Time runs in one of two modes. Virtual: only the foreground moves time on,
// when it waits (a retrace wait, a delay), and every event due on the way runs
// on the foreground's thread; runs are deterministic and as fast as the host
// allows. Real time: a pacer thread moves time with the host's clock (or the
// sound device drives it) and runs the events and interrupt handlers; the
// foreground's waits block until the clock gets there.
//
// Interrupts disabled (cli) is one lock: an interrupt handler holds it for its
// whole run, the foreground for its disabled sections, so a handler never runs
// inside one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/port_bus.h"
#include "platform/types.h"

namespace zv {

enum class TimeMode { Virtual, RealTime };

// Thrown through the running program when the host ends it (the window was
// closed, a run-time error): the front end catches it and exits with code.
struct ProgramExit {
  int code;
};

class Machine {
 public:
  using Native = std::function<void(Regs&)>;
  using EventId = std::uint64_t;

  explicit Machine(TimeMode mode = TimeMode::Virtual);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  PortBus& portBus() { return ports_; }
  Pic& pic() { return pic_; }

  // Port I/O as the processor does it. Serialised with the devices' own work
  // in real time; an interrupt that a write raises is delivered right after it.
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  std::uint16_t in16(std::uint16_t port);
  void out16(std::uint16_t port, std::uint16_t value);
  // For a port handler: once the read is over (the device lock is free
  // again), the foreground waits until t. A status read that shows a value
  // from a later moment (the VGA retrace bit after its next change) lets its
  // poller sleep until then this way.
  void waitAfterAccess(Nanos t);

  // --- time
  TimeMode timeMode() const { return mode_; }
  Nanos now() const { return now_.load(std::memory_order_acquire); }
  // Foreground: returns once the clock has reached t (at once if it has).
  void waitUntil(Nanos t);
  void delayMs(std::uint32_t ms) { waitUntil(now() + Nanos{ms} * 1'000'000); }
  // Runs fn when the clock reaches when (with the device lock held).
  EventId schedule(Nanos when, std::function<void()> fn);
  void cancel(EventId id);

  // Real time: starts or stops the pacer thread that follows the host clock.
  void startRealTime();
  void stopRealTime();
  // Moves the clock to t running every event on the way: the pacer's (or the
  // sound device's) one call. Not for the foreground.
  void advanceTo(Nanos t);

  // --- the device lock: held by every port access and event; a bulk memory
  // operation that a device also reads (a copy to the frame) takes it too.
  std::recursive_mutex& deviceLock() { return deviceLock_; }

  // --- interrupts
  void raiseIrq(int line);
  void disableInterrupts();  // CLI
  void enableInterrupts();   // STI
  bool interruptsEnabled() const;

  // Native routines get far addresses in the ROM area, so they can stand in
  // the vector table and be chained like real handlers.
  FarPtr registerNative(Native routine);
  FarPtr vector(std::uint8_t n) const;
  void setVector(std::uint8_t n, FarPtr p);
  // Calls the routine at p; an address with no routine behind it does nothing
  // (like an IRET).
  void callFar(FarPtr p, Regs& regs);
  // A software interrupt: INT n.
  void intr(std::uint8_t n, Regs& regs) { callFar(vector(n), regs); }

  // --- ending the run from the host side
  void requestStop(int exitCode);
  bool stopRequested() const { return stop_.load(); }
  [[noreturn]] void exitProgram(int code) { throw ProgramExit{code}; }

 private:
  struct Event {
    Nanos when;
    EventId id;
    bool operator>(const Event& o) const { return when != o.when ? when > o.when : id > o.id; }
  };
  void runEventsUntil(Nanos t);
  void serviceInterrupts();
  void checkStop();
  void finishAccess();

  const TimeMode mode_;
  Memory memory_;
  PortBus ports_;
  Pic pic_;

  std::atomic<Nanos> now_{0};
  std::recursive_mutex deviceLock_;
  std::vector<Event> queue_;  // a heap ordered by time, then by scheduling order
  std::map<EventId, std::function<void()>> actions_;
  EventId nextEvent_ = 1;

  std::mutex interruptLock_;  // held while interrupts are disabled
  std::atomic<bool> inInterrupt_{false};

  std::vector<Native> natives_;

  std::atomic<bool> stop_{false};
  std::atomic<int> stopCode_{0};
  std::mutex waitMutex_;
  std::condition_variable clockMoved_;
  std::thread pacer_;
  std::atomic<bool> pacerRunning_{false};
};

// Interrupts off for a scope, as PUSHF / CLI ... POPF: nests, and restores the
// state it found.
class InterruptsOff {
 public:
  explicit InterruptsOff(Machine& m) : m_(m), wasEnabled_(m.interruptsEnabled()) {
    if (wasEnabled_) m_.disableInterrupts();
  }
  ~InterruptsOff() {
    if (wasEnabled_) m_.enableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Machine& m_;
  bool wasEnabled_;
};

}  // namespace zv
