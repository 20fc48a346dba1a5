#include "platform/machine.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/memory_map.h"

namespace zv {

namespace {
std::int64_t steadyNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sets a flag for a scope and clears it again on the way out, an exception
// included.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};
}  // namespace

Machine::Machine(TimeMode mode) : mode_(mode), pic_(ports_), deviceLock_(mode == TimeMode::RealTime) {
  ports_.allowDirect(mode == TimeMode::Virtual);
  // Every vector starts at a routine that does nothing; hardware lines end
  // their interrupt at the controllers, as the BIOS's default handlers do.
  FarPtr iret = registerNative([](Regs&) {});
  for (int n = 0; n < 256; ++n) setVector(static_cast<std::uint8_t>(n), iret);
  FarPtr masterEoi = registerNative([this](Regs&) { out8(0x20, 0x20); });
  FarPtr slaveEoi = registerNative([this](Regs&) {
    out8(0xA0, 0x20);
    out8(0x20, 0x20);
  });
  for (int n = 0x08; n <= 0x0F; ++n) setVector(static_cast<std::uint8_t>(n), masterEoi);
  for (int n = 0x70; n <= 0x77; ++n) setVector(static_cast<std::uint8_t>(n), slaveEoi);
  // An AT wires the old IRQ 2 pin of the bus to slave line 9; its BIOS ends
  // that interrupt at the slave and hands it on to the IRQ 2 vector, whose
  // handler acknowledges the master as on an XT.
  setVector(0x71, registerNative([this](Regs& regs) {
    out8(0xA0, 0x20);
    intr(0x0A, regs);
  }));
}

// --- ports

std::uint8_t Machine::fullIn8(std::uint16_t port) {
  if (mode_ == TimeMode::Virtual) return ports_.in8(port);
  accessCatchUp();
  tWaitAfterAccessOf_ = nullptr;
  std::lock_guard lock(deviceLock_);
  return ports_.in8(port);
}

void Machine::fullOut8(std::uint16_t port, std::uint8_t value) {
  if (mode_ == TimeMode::Virtual) return ports_.out8(port, value);
  accessCatchUp();
  std::lock_guard lock(deviceLock_);
  ports_.out8(port, value);
}

std::uint16_t Machine::fullIn16(std::uint16_t port) {
  if (mode_ == TimeMode::Virtual) return ports_.in16(port);
  accessCatchUp();
  tWaitAfterAccessOf_ = nullptr;
  std::lock_guard lock(deviceLock_);
  return ports_.in16(port);
}

void Machine::fullOut16(std::uint16_t port, std::uint16_t value) {
  if (mode_ == TimeMode::Virtual) return ports_.out16(port, value);
  accessCatchUp();
  std::lock_guard lock(deviceLock_);
  ports_.out16(port, value);
}

void Machine::waitAfterAccess(Nanos t) {
  tWaitAfterAccessOf_ = this;
  tWaitAfterAccess_ = t;
}

void Machine::finishWaitAfterAccess() {
  tWaitAfterAccessOf_ = nullptr;
  waitUntil(tWaitAfterAccess_);
}

// --- the clock

Machine::EventId Machine::schedule(Nanos when, EventAction fn) {
  EventId id;
  {
    std::lock_guard lock(deviceLock_);
    std::size_t slot = actions_.size();
    if (freeSlots_.empty()) {
      actions_.emplace_back();
    } else {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    }
    id = (nextEvent_++ << kSlotBits) | slot;
    actions_[slot].id = id;
    actions_[slot].fn = std::move(fn);
    queue_.push_back({when, id});
    std::push_heap(queue_.begin(), queue_.end(), std::greater<>{});
    updateNextDue();
  }
  wakeSleeper();  // an event from another thread may come before the wait's end
  return id;
}

Machine::Action* Machine::actionOf(EventId id) {
  const std::size_t slot = slotOf(id);
  return id != 0 && slot < actions_.size() && actions_[slot].id == id ? &actions_[slot] : nullptr;
}

void Machine::cancel(EventId id) {
  std::lock_guard lock(deviceLock_);
  // The queue entry is dropped when it comes up.
  if (Action* action = actionOf(id)) {
    action->id = 0;
    action->fn = EventAction{};
    freeSlots_.push_back(slotOf(id));
  }
}

// With the device lock held.
void Machine::updateNextDue() {
  nextDue_.store(queue_.empty() ? kNoEvent : queue_.front().when, std::memory_order_release);
}

std::int64_t Machine::hostClockNow() const { return hostClock_ ? hostClock_->now() : steadyNanos(); }

Nanos Machine::hostNow() const {
  return paceMachine_ + static_cast<Nanos>(static_cast<double>(hostClockNow() - paceHost_) * pace_);
}

void Machine::runEventsUntil(Nanos t) {
  for (;;) {
    {
      std::lock_guard lock(deviceLock_);
      if (queue_.empty() || queue_.front().when > t) {
        if (t > now()) now_.store(t, std::memory_order_release);
        break;
      }
      std::pop_heap(queue_.begin(), queue_.end(), std::greater<>{});
      Event ev = queue_.back();
      queue_.pop_back();
      updateNextDue();
      Action* action = actionOf(ev.id);
      if (!action) continue;
      auto fn = std::move(action->fn);
      action->id = 0;
      freeSlots_.push_back(slotOf(ev.id));
      if (ev.when > now()) now_.store(ev.when, std::memory_order_release);
      FlagScope inEvent(inEvent_);
      fn();
    }
    serviceInterrupts();
  }
}

// Real time: a clock that trails the host's comes up to it, and what is due
// runs. Cheap when nothing is: one look at the host's clock.
void Machine::catchUpWithHost() {
  if (inEvent_) return;
  const Nanos host = hostNow();
  if (host >= nextDue_.load(std::memory_order_acquire)) {
    runEventsUntil(host);
  } else if (host > now()) {
    now_.store(host, std::memory_order_release);
  }
  // A program that keeps busy without waiting still ends its slices.
  if (host >= nextSliceHook_) endSlice(host);
  serviceInterrupts();  // also a line another thread raised
}

void Machine::endSlice(Nanos host) {
  // The next slice ends a slice after where this one does: where the clock
  // stands when it runs ahead (the wait sleeps until the host is there).
  const Nanos end = std::max(host, now());
  nextSliceHook_ = end + slice_;
  if (!sliceHook_ || inSliceHook_) return;
  {
    FlagScope inHook(inSliceHook_);
    sliceHook_();
  }
  nextSliceHook_ = end + slice_;  // the hook may have set another length
}

void Machine::checkStop() {
  if (stop_.load()) throw ProgramExit{stopCode_.load()};
}

void Machine::waitUntil(Nanos t) {
  checkStop();
  if (inEvent_) return;
  serviceInterrupts();
  if (!following_.load(std::memory_order_acquire)) {
    runEventsUntil(t);
    return;
  }
  catchUp();  // even a wait for a moment past meets the hardware
  for (;;) {
    const Nanos host = hostNow();
    {
      const bool outer = inSlice_;
      struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
      } restore{inSlice_, outer};
      inSlice_ = true;
      // With a slice hook the slices keep to their own ends: a wake that
      // comes late runs to where its slice was to end, so the next one is
      // not late too. Without one a slice runs on from the host's present.
      const Nanos sliceEnd = sliceHook_ ? std::max(host, nextSliceHook_) : host + slice_;
      runEventsUntil(std::min(t, sliceEnd));
      serviceInterrupts();
    }
    checkStop();
    if (now() >= t) return;
    // A slice ahead: the slice ends, and the host catches up. Without a
    // slice hook nothing needs the host's time before the next event.
    endSlice(host);
    Nanos until = now();
    if (!sliceHook_) until = std::max(until, std::min(t, nextDue_.load()) - slice_);
    sleepTowards(until);
  }
}

void Machine::delayMs(std::uint32_t ms) {
  catchUp();
  waitUntil(now() + Nanos{ms} * 1'000'000);
}

void Machine::sleepTowards(Nanos t) {
  // The flag goes up before the count is read, and other threads count
  // before they look at the flag: either they see a sleeper and wake it, or
  // the sleeper sees their count.
  sleeping_.store(true);
  const std::uint64_t seen = wakeCount_.load();
  // An hour at most, so that the host's time of a far target stays in range.
  const Nanos from = hostNow();
  const Nanos ahead = std::min(t - from, 3600 * kNanosPerSecond);
  if (ahead > 0) {
    const std::int64_t until = hostClockNow() + static_cast<std::int64_t>(static_cast<double>(ahead) / pace_) + 1;
    if (hostClock_) {
      hostClock_->sleepUntil(until);
    } else {
      std::unique_lock lock(sleepMutex_);
      const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until));
      wake_.wait_until(lock, deadline, [&] { return stop_.load() || wakeCount_.load() != seen; });
    }
  }
  sleeping_.store(false);
}

void Machine::wakeSleeper() {
  // A machine in virtual time never sleeps, and only its own thread
  // schedules and raises lines.
  if (mode_ == TimeMode::Virtual) return;
  wakeCount_.fetch_add(1);
  if (!sleeping_.load()) return;
  std::lock_guard lock(sleepMutex_);
  wake_.notify_all();
}

void Machine::startRealTime() {
  if (mode_ != TimeMode::RealTime || following_.load()) return;
  paceHost_ = hostClockNow();
  paceMachine_ = now();
  nextSliceHook_ = now();
  following_.store(true, std::memory_order_release);
}

void Machine::setHostClock(HostClock* clock) { hostClock_ = clock; }

void Machine::setSliceHook(std::function<void()> hook) { sliceHook_ = std::move(hook); }

void Machine::setSlice(Nanos length) { slice_ = std::clamp(length, kSlice / 4, 4 * kSlice); }

void Machine::setPace(double machinePerHost) {
  if (machinePerHost <= 0 || machinePerHost == pace_) return;
  if (following_.load(std::memory_order_acquire)) {
    // The host's present moment stays where it is on the machine's clock.
    const std::int64_t host = hostClockNow();
    paceMachine_ = paceMachine_ + static_cast<Nanos>(static_cast<double>(host - paceHost_) * pace_);
    paceHost_ = host;
  }
  pace_ = machinePerHost;
}

void Machine::leap(Nanos length) {
  if (length > 0 && following_.load(std::memory_order_acquire)) paceMachine_ += length;
}

void Machine::stopRealTime() { following_.store(false, std::memory_order_release); }

// --- interrupts

void Machine::raiseIrq(int line) {
  {
    std::lock_guard lock(deviceLock_);
    pic_.raise(line);
  }
  wakeSleeper();
}

void Machine::disableInterrupts() { interruptsOff_ = true; }

void Machine::enableInterrupts() {
  if (inHandler_) return;  // handlers never nest
  interruptsOff_ = false;
  // Nothing runs while an exception is on its way out: the clock does not
  // catch up, and deliverInterrupts looks for itself once a line waits.
  if (following_.load(std::memory_order_acquire)) {
    if (std::uncaught_exceptions() > 0) return;
    catchUpWithHost();
  }
  serviceInterrupts();
}

void Machine::deliverInterrupts() {
  // No handler starts inside an event routine (a device's own work), nor
  // while an exception is on its way to the program's caller (a stop, a
  // handler's failure): it would run in the middle of the unwinding, and a
  // second exception could not get out.
  {
    std::lock_guard lock(deviceLock_);
    if (!pic_.anyRequest()) return;
  }
  if (std::uncaught_exceptions() > 0) return;
  std::optional<std::uint8_t> vec;
  {
    std::lock_guard lock(deviceLock_);
    vec = pic_.acknowledge();
  }
  if (vec) runHandlers(*vec);
}

[[gnu::noinline]] void Machine::runHandlers(std::uint8_t vec) {
  interruptsOff_ = true;
  struct Leave {
    Machine& m;
    ~Leave() {
      m.inHandler_ = false;
      m.interruptsOff_ = false;
    }
  } leave{*this};
  inHandler_ = true;
  for (;;) {
    Regs regs;
    callFar(vector(vec), regs);
    std::lock_guard lock(deviceLock_);
    if (!pic_.anyRequest()) return;
    const std::optional<std::uint8_t> next = pic_.acknowledge();
    if (!next) return;
    vec = *next;
  }
}

// --- vectors and native routines

FarPtr Machine::registerNative(Native routine) {
  std::uint32_t address = memory_map::kNativeCode + static_cast<std::uint32_t>(natives_.size()) * 4;
  natives_.push_back(std::move(routine));
  return FarPtr{0xF000, static_cast<std::uint16_t>(address - 0xF0000)};
}

FarPtr Machine::vector(std::uint8_t n) const {
  return FarPtr::fromPacked(memory_.read32(memory_map::kInterruptVectors + 4u * n));
}

void Machine::setVector(std::uint8_t n, FarPtr p) {
  memory_.write32(memory_map::kInterruptVectors + 4u * n, p.packed());
}

void Machine::callFar(FarPtr p, Regs& regs) {
  std::uint32_t a = p.linear();
  if (a < memory_map::kNativeCode || a >= memory_map::kNativeCodeEnd) return;
  std::uint32_t index = (a - memory_map::kNativeCode) / 4;
  if ((a - memory_map::kNativeCode) % 4 != 0 || index >= natives_.size()) return;
  natives_[index](regs);
}

void Machine::requestStop(int exitCode) {
  stopCode_.store(exitCode);
  stop_.store(true);
  std::lock_guard lock(sleepMutex_);
  wake_.notify_all();
}

}  // namespace zv
