#pragma once
// The emulated PC's core: memory, the port bus, the one clock that owns time
// with its event schedule, the interrupt controllers, the interrupt vector
// table and the processor's interrupt flag.
//
// A PC has one processor: the program and its interrupt handlers take turns
// on it, never run side by side. Here the program's thread is that processor.
// The clock moves, events run and interrupts are delivered only on that
// thread, at the places where the program meets the hardware: at every port
// access, in every wait, and when it enables interrupts. A handler therefore
// interrupts the program only between two of its port accesses (as between
// two instructions), and the program's data is never touched by two threads.
//
// Time runs in one of two modes. Virtual: the clock stands still between the
// program's waits and jumps to each wait's end, running every event due on
// the way; runs are deterministic and as fast as the host allows. Real time
// (after startRealTime): the clock follows the host's, in slices. A wait runs
// the clock on up to one slice ahead of the host's time, every event and
// interrupt at its own moment on the way, then sleeps until the host has
// caught up; a port access brings a clock that trails the host's up to it
// first (with interrupts off only rarely, so that the host's pauses of the
// thread inside a handler lose no interrupt). A pending interrupt thus waits
// at most until the program's next port access or wait, or the end of the
// stretch with interrupts off. The host's time runs at a pace that a sound
// device may set, so that the machine keeps to the device's crystal rather
// than to the host's.
//
// Other host threads (a window, a sound device) never move the clock or run
// a handler. What they may do, and under which lock, is set down in one
// place for every part: docs/architecture.md, "Threads and locks".
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/port_bus.h"
#include "platform/types.h"

namespace zv {

enum class TimeMode { Virtual, RealTime };

// The device lock: recursive, and a real lock only where other threads share
// the devices.
class DeviceLock {
 public:
  explicit DeviceLock(bool shared) : shared_(shared) {}
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  void lock() {
    if (shared_) mutex_.lock();
  }
  bool try_lock() { return !shared_ || mutex_.try_lock(); }
  void unlock() {
    if (shared_) mutex_.unlock();
  }

 private:
  const bool shared_;
  std::recursive_mutex mutex_;
};

// The host's steady clock and the sleep of a real-time wait on it, in
// nanoseconds. The machine uses the host's own unless given another: a test
// gives a simulated clock whose sleep moves it on at once.
class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual std::int64_t now() = 0;
  // Returns once the clock has reached until. The host's own clock also
  // returns early when another thread wakes the machine.
  virtual void sleepUntil(std::int64_t until) = 0;
};

// Thrown through the running program when the host ends it (the window was
// closed, a run-time error): the front end catches it and exits with code.
struct ProgramExit {
  int code;
};

// An event's routine. A small routine that copies as plain bytes (a lambda
// holding a few pointers and numbers, as devices schedule them) is kept
// inside the object, so scheduling one allocates nothing; any other is kept
// on the heap.
class EventAction {
 public:
  EventAction() = default;
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, EventAction> && std::is_invocable_r_v<void, D&>>>
  EventAction(F&& f) {  // NOLINT(google-explicit-constructor): stands in for the routine
    if constexpr (kFitsInside<D>) {
      ::new (static_cast<void*>(inside_)) D(std::forward<F>(f));
      call_ = [](EventAction& a) { (*std::launder(reinterpret_cast<D*>(a.inside_)))(); };
    } else {
      outside_ = std::make_unique<std::function<void()>>(std::forward<F>(f));
      call_ = [](EventAction& a) { (*a.outside_)(); };
    }
  }
  // A move leaves the source empty.
  EventAction(EventAction&& o) noexcept : call_(std::exchange(o.call_, nullptr)), outside_(std::move(o.outside_)) {
    std::memcpy(inside_, o.inside_, kInsideBytes);
  }
  EventAction& operator=(EventAction&& o) noexcept {
    if (this != &o) {
      call_ = std::exchange(o.call_, nullptr);
      std::memcpy(inside_, o.inside_, kInsideBytes);
      outside_ = std::move(o.outside_);
    }
    return *this;
  }
  explicit operator bool() const { return call_ != nullptr; }
  void operator()() { call_(*this); }

 private:
  static constexpr std::size_t kInsideBytes = 32;
  template <class D>
  static constexpr bool kFitsInside = sizeof(D) <= kInsideBytes && alignof(D) <= alignof(std::max_align_t) &&
                                      std::is_trivially_copyable_v<D> && std::is_trivially_destructible_v<D>;

  void (*call_)(EventAction&) = nullptr;
  alignas(std::max_align_t) unsigned char inside_[kInsideBytes] = {};
  std::unique_ptr<std::function<void()>> outside_;
};

class Machine {
 public:
  using Native = std::function<void(Regs&)>;
  using EventId = std::uint64_t;

  explicit Machine(TimeMode mode = TimeMode::Virtual);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  PortBus& portBus() { return ports_; }
  Pic& pic() { return pic_; }

  // --- the program's side: everything below up to the host's side is called
  // on the program's thread (its handlers run there too).

  // Port I/O as the processor does it. In real time the clock first catches
  // up with the host and what became due runs; an interrupt pending then, or
  // raised by the access, is delivered around it.
  //
  // In virtual time the devices have no other thread and the clock moves
  // only in waits: with no recorder on the bus an access is the device's
  // handler and the interrupts it raised, with no lock and no look at the
  // host.
  std::uint8_t in8(std::uint16_t port) {
    tWaitAfterAccessOf_ = nullptr;
    const std::uint8_t v = ports_.direct() ? ports_.directIn8(port) : fullIn8(port);
    serviceInterrupts();
    finishAccess();
    return v;
  }
  void out8(std::uint16_t port, std::uint8_t value) {
    if (ports_.direct()) {
      ports_.directOut8(port, value);
    } else {
      fullOut8(port, value);
    }
    serviceInterrupts();
  }
  std::uint16_t in16(std::uint16_t port) {
    tWaitAfterAccessOf_ = nullptr;
    const std::uint16_t v = ports_.direct() ? ports_.directIn16(port) : fullIn16(port);
    serviceInterrupts();
    finishAccess();
    return v;
  }
  void out16(std::uint16_t port, std::uint16_t value) {
    if (ports_.direct()) {
      ports_.directOut16(port, value);
    } else {
      fullOut16(port, value);
    }
    serviceInterrupts();
  }
  // For a port handler: once the read is over (the device lock is free
  // again), the program waits until t. A status read that shows a value
  // from a later moment (the VGA retrace bit after its next change) lets its
  // poller sleep until then this way.
  void waitAfterAccess(Nanos t);

  // --- time
  TimeMode timeMode() const { return mode_; }
  // The clock: how far events have run. Any thread may read it; in real time
  // it runs up to a slice ahead of the host's time, or trails it by the time
  // since the program's last port access or wait.
  Nanos now() const { return now_.load(std::memory_order_acquire); }
  // Returns once the clock has reached t (at once if it has), having run
  // every event and delivered every interrupt due on the way. Inside a
  // handler the clock moves too, but no further interrupt is delivered until
  // the handler returns. An event routine must not wait: there it returns at
  // once. A stop request ends it with ProgramExit. In real time the wait
  // sleeps whenever the clock is a slice ahead of the host.
  void waitUntil(Nanos t);
  // A delay counted from the host's present moment.
  void delayMs(std::uint32_t ms);
  // Runs fn when the clock reaches when, on the program's thread with the
  // device lock held. In real time any thread may schedule and cancel.
  EventId schedule(Nanos when, EventAction fn);
  void cancel(EventId id);

  // --- interrupts
  // Requests a line at the controllers; in real time any thread may raise
  // one. It is delivered on the program's thread at its next port access or
  // wait.
  void raiseIrq(int line);
  // The processor's interrupt flag (CLI, STI). A handler runs with it clear
  // and cannot set it: handlers never nest.
  void disableInterrupts();
  void enableInterrupts();
  bool interruptsEnabled() const { return !interruptsOff_; }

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

  [[noreturn]] void exitProgram(int code) { throw ProgramExit{code}; }

  // --- the host's side

  // Real time: from now on the clock follows the host clock, from where it
  // stands; stopRealTime leaves it where it is and goes back to jumping.
  // Called while the program is not running (before it starts, after it
  // ended) or by the program itself; so are the three below.
  void startRealTime();
  void stopRealTime();
  bool followsHostClock() const { return following_.load(std::memory_order_acquire); }
  // How far a wait runs the clock ahead of the host's time before it sleeps,
  // unless the slice hook sets another length.
  static constexpr Nanos kSlice = 20'000'000;
  // The host's clock for real time (null: the host's steady clock); it must
  // outlive the machine's use of it.
  void setHostClock(HostClock* clock);
  // Called on the program's thread, outside any event, once every slice of
  // real time: at the end of a wait's slice, or at a port access once a
  // slice has passed. A sound output takes the card's new frames there.
  void setSliceHook(std::function<void()> hook);
  // The length of the slices from the next one on (kSlice until changed;
  // held within a quarter and four times kSlice): a sound device ends each
  // slice just after one of its callbacks, so the machine wakes once a
  // callback. On the program's thread, from the slice hook.
  void setSlice(Nanos length);
  Nanos slice() const { return slice_; }
  // The host's clock (its own or the one given), in its nanoseconds. Any
  // thread, where the given clock allows it.
  std::int64_t hostTime() const { return hostClockNow(); }
  // How far the clock runs ahead of the host's present moment (negative:
  // it trails), in machine time. On the program's thread.
  Nanos aheadOfHost() const { return now() - hostNow(); }
  // Machine time per host time in real time (1 unless changed): a sound
  // device whose clock runs apart from the host's sets it to its own pace.
  // On the program's thread, from the slice hook.
  void setPace(double machinePerHost);
  double pace() const { return pace_; }
  // In real time: the host's present moment moves on by length on the
  // machine's clock at once, and the machine runs that much more before its
  // next sleep. Nothing of the program's is skipped: its events and
  // interrupts all run, only sooner. A sound device that needs its ring
  // fuller takes the machine's frames of that length at once this way. On
  // the program's thread, from the slice hook.
  void leap(Nanos length);

  // The device lock: held by every port access and event (who else takes
  // it: docs/architecture.md, "Threads and locks").
  DeviceLock& deviceLock() { return deviceLock_; }

  // Ends the run from any thread: the program's current or next wait ends
  // with ProgramExit{exitCode}.
  void requestStop(int exitCode);
  bool stopRequested() const { return stop_.load(); }

 private:
  // An event's id holds its serial number (scheduling order) above its slot
  // in actions_; a slot whose id no longer matches was cancelled or reused.
  struct Event {
    Nanos when;
    EventId id;
    bool operator>(const Event& o) const { return when != o.when ? when > o.when : id > o.id; }
  };
  struct Action {
    EventId id = 0;  // 0: free
    EventAction fn;
  };
  static constexpr int kSlotBits = 24;
  static std::size_t slotOf(EventId id) { return static_cast<std::size_t>(id & ((EventId{1} << kSlotBits) - 1)); }
  Action* actionOf(EventId id);
  std::int64_t hostClockNow() const;
  // The host's present moment on the machine's clock, at the pace.
  Nanos hostNow() const;
  // Only in real time does the clock follow the host between waits.
  void catchUp() {
    if (following_.load(std::memory_order_acquire)) catchUpWithHost();
  }
  // A port access inside a wait's slice finds the clock ahead of the host:
  // there it looks at the host's clock only every so many accesses, enough
  // for a handler that keeps busy to see time pass.
  static constexpr int kAccessesPerClockLook = 64;
  // With interrupts off (a handler, a disabled section) the accesses look
  // far more rarely. Such a stretch takes microseconds on a PC, but the
  // host may take the program's thread away in the middle of it for tens of
  // milliseconds: a clock brought up to the host's time there would run
  // every timer event of that gap while no interrupt can be taken, and the
  // interrupts of the gap would merge into one at the controller (lost
  // ticks: the music stumbles). Left standing, the clock catches up after
  // the stretch, every interrupt taken at its own moment. A stretch that
  // spins on a port for long still sees time pass.
  static constexpr int kMaskedAccessesPerClockLook = 1 << 14;
  void accessCatchUp() {
    if (!following_.load(std::memory_order_acquire)) return;
    if (interruptsOff_) {
      if (++accessesUnlooked_ < kMaskedAccessesPerClockLook) return;
    } else if (inSlice_ && ++accessesUnlooked_ < kAccessesPerClockLook) {
      return;
    }
    accessesUnlooked_ = 0;
    catchUpWithHost();
  }
  void catchUpWithHost();
  // An access the bus hands to its recorder too, or one of a machine in
  // real time: there the clock catches up first, and the device lock is
  // held for the access.
  std::uint8_t fullIn8(std::uint16_t port);
  void fullOut8(std::uint16_t port, std::uint8_t value);
  std::uint16_t fullIn16(std::uint16_t port);
  void fullOut16(std::uint16_t port, std::uint16_t value);
  void endSlice(Nanos host);
  void runEventsUntil(Nanos t);
  void updateNextDue();
  // Most calls come from inside a handler or find nothing requested.
  void serviceInterrupts() {
    if (!interruptsOff_ && !inEvent_) deliverInterrupts();
  }
  void deliverInterrupts();
  // With the first interrupt acknowledged: its handler, then every one that
  // became pending meanwhile, with interrupts off.
  void runHandlers(std::uint8_t vec);
  void checkStop();
  void finishAccess() {
    if (tWaitAfterAccessOf_ == this) finishWaitAfterAccess();
  }
  void finishWaitAfterAccess();
  // A wait a port handler asked for during the current access.
  static inline thread_local const Machine* tWaitAfterAccessOf_ = nullptr;
  static inline thread_local Nanos tWaitAfterAccess_ = 0;
  // Sleeps until the host's time reaches t on the machine's clock, or until
  // another thread wakes the machine.
  void sleepTowards(Nanos t);
  void wakeSleeper();

  const TimeMode mode_;
  Memory memory_;
  PortBus ports_;
  Pic pic_;

  // --- the clock
  std::atomic<Nanos> now_{0};
  DeviceLock deviceLock_;
  std::vector<Event> queue_;  // a heap ordered by time, then by scheduling order
  std::vector<Action> actions_;
  std::vector<std::size_t> freeSlots_;
  EventId nextEvent_ = 1;  // the next serial number
  // When the earliest queued event is due: lets a port access see without
  // the lock that nothing is.
  static constexpr Nanos kNoEvent = std::numeric_limits<Nanos>::max();
  std::atomic<Nanos> nextDue_{kNoEvent};
  std::atomic<bool> following_{false};
  // --- real time: touched only on the program's thread
  HostClock* hostClock_ = nullptr;
  // The host's moment paceHost_ (its clock, in ns) is machine time
  // paceMachine_; from there the host's time counts pace_ times over.
  std::int64_t paceHost_ = 0;
  Nanos paceMachine_ = 0;
  double pace_ = 1.0;
  std::function<void()> sliceHook_;
  Nanos nextSliceHook_ = 0;  // the host's time on the machine's clock
  Nanos slice_ = kSlice;
  bool inSliceHook_ = false;
  bool inSlice_ = false;  // a wait runs the events of its slice
  int accessesUnlooked_ = 0;

  // --- the processor: touched only on the program's thread
  bool interruptsOff_ = false;
  bool inHandler_ = false;
  bool inEvent_ = false;

  std::vector<Native> natives_;

  // --- waking a sleeping wait from other threads
  std::atomic<bool> stop_{false};
  std::atomic<int> stopCode_{0};
  std::atomic<bool> sleeping_{false};
  std::atomic<std::uint64_t> wakeCount_{0};
  std::mutex sleepMutex_;
  std::condition_variable wake_;
};

// Interrupts off for a scope, as PUSHF / CLI ... POPF: nests, and restores the
// state it found. The enable at its end delivers what waited, so a handler's
// exception comes out of the scope's end.
class InterruptsOff {
 public:
  explicit InterruptsOff(Machine& m) : m_(m), wasEnabled_(m.interruptsEnabled()) {
    if (wasEnabled_) m_.disableInterrupts();
  }
  ~InterruptsOff() noexcept(false) {
    if (wasEnabled_) m_.enableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  Machine& m_;
  bool wasEnabled_;
};

}  // namespace zv
