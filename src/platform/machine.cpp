#include "platform/machine.h"

#include <algorithm>
#include <chrono>

#include "platform/memory_map.h"

namespace zv {

namespace {
// Which thread holds the interrupt lock: the foreground in a disabled section,
// or the thread running a handler.
thread_local const Machine* tHoldsInterrupts = nullptr;
// A wait a port handler asked for during the current access on this thread.
thread_local const Machine* tWaitAfterAccessOf = nullptr;
thread_local Nanos tWaitAfterAccess = 0;
}  // namespace

Machine::Machine(TimeMode mode) : mode_(mode), pic_(ports_) {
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

Machine::~Machine() { stopRealTime(); }

// --- ports

std::uint8_t Machine::in8(std::uint16_t port) {
  std::uint8_t v;
  tWaitAfterAccessOf = nullptr;
  {
    std::lock_guard lock(deviceLock_);
    v = ports_.in8(port);
  }
  serviceInterrupts();
  finishAccess();
  return v;
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
  {
    std::lock_guard lock(deviceLock_);
    ports_.out8(port, value);
  }
  serviceInterrupts();
}

std::uint16_t Machine::in16(std::uint16_t port) {
  std::uint16_t v;
  tWaitAfterAccessOf = nullptr;
  {
    std::lock_guard lock(deviceLock_);
    v = ports_.in16(port);
  }
  serviceInterrupts();
  finishAccess();
  return v;
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
  {
    std::lock_guard lock(deviceLock_);
    ports_.out16(port, value);
  }
  serviceInterrupts();
}

void Machine::waitAfterAccess(Nanos t) {
  tWaitAfterAccessOf = this;
  tWaitAfterAccess = t;
}

void Machine::finishAccess() {
  if (tWaitAfterAccessOf != this) return;
  tWaitAfterAccessOf = nullptr;
  // An interrupt handler cannot wait for the clock that runs it.
  if (inInterrupt_.load() && tHoldsInterrupts == this) return;
  waitUntil(tWaitAfterAccess);
}

// --- time

Machine::EventId Machine::schedule(Nanos when, std::function<void()> fn) {
  std::lock_guard lock(deviceLock_);
  EventId id = nextEvent_++;
  actions_.emplace(id, std::move(fn));
  queue_.push_back({when, id});
  std::push_heap(queue_.begin(), queue_.end(), std::greater<>{});
  return id;
}

void Machine::cancel(EventId id) {
  std::lock_guard lock(deviceLock_);
  actions_.erase(id);  // the queue entry is dropped when it comes up
}

void Machine::runEventsUntil(Nanos t) {
  for (;;) {
    {
      std::unique_lock lock(deviceLock_);
      if (queue_.empty() || queue_.front().when > t) {
        if (t > now()) now_.store(t, std::memory_order_release);
        break;
      }
      std::pop_heap(queue_.begin(), queue_.end(), std::greater<>{});
      Event ev = queue_.back();
      queue_.pop_back();
      auto it = actions_.find(ev.id);
      if (it == actions_.end()) continue;
      auto fn = std::move(it->second);
      actions_.erase(it);
      if (ev.when > now()) now_.store(ev.when, std::memory_order_release);
      fn();
    }
    serviceInterrupts();
  }
}

void Machine::checkStop() {
  if (stop_.load()) throw ProgramExit{stopCode_.load()};
}

void Machine::waitUntil(Nanos t) {
  checkStop();
  serviceInterrupts();
  if (mode_ == TimeMode::Virtual || !pacerRunning_.load()) {
    runEventsUntil(t);
    return;
  }
  std::unique_lock lock(waitMutex_);
  clockMoved_.wait(lock, [&] { return now() >= t || stop_.load(); });
  lock.unlock();
  checkStop();
}

void Machine::advanceTo(Nanos t) {
  runEventsUntil(t);
  serviceInterrupts();  // requests left pending while another thread held interrupts off
  std::lock_guard lock(waitMutex_);
  clockMoved_.notify_all();
}

void Machine::startRealTime() {
  if (mode_ != TimeMode::RealTime || pacerRunning_.exchange(true)) return;
  pacer_ = std::thread([this] {
    using clock = std::chrono::steady_clock;
    const auto origin = clock::now() - std::chrono::nanoseconds(now());
    while (pacerRunning_.load()) {
      auto target = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - origin).count();
      advanceTo(target);
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  });
}

void Machine::stopRealTime() {
  if (!pacerRunning_.exchange(false)) return;
  if (pacer_.joinable()) pacer_.join();
}

// --- interrupts

void Machine::raiseIrq(int line) {
  std::lock_guard lock(deviceLock_);
  pic_.raise(line);
}

// The flag is the asking thread's own: a handler running on another thread
// leaves this one's interrupts on (its disabled section then waits for the
// handler to end).
bool Machine::interruptsEnabled() const { return tHoldsInterrupts != this; }

void Machine::disableInterrupts() {
  if (tHoldsInterrupts == this) return;  // already off on this thread
  interruptLock_.lock();
  tHoldsInterrupts = this;
}

void Machine::enableInterrupts() {
  if (tHoldsInterrupts != this || inInterrupt_.load()) return;  // a handler cannot turn them on
  tHoldsInterrupts = nullptr;
  interruptLock_.unlock();
  serviceInterrupts();
}

void Machine::serviceInterrupts() {
  // Delivery happens only where interrupts are on; on the thread that holds
  // them off, requests wait for the enable.
  if (tHoldsInterrupts == this) return;
  {
    std::lock_guard lock(deviceLock_);
    if (!pic_.pending()) return;
  }
  // Another thread holding interrupts off (a disabled section, or a handler
  // already running) leaves the request pending: that thread's enable, or the
  // handler's own loop, delivers it. Never waiting here keeps the clock
  // moving while the foreground sits in a disabled section.
  std::unique_lock hold(interruptLock_, std::try_to_lock);
  if (!hold.owns_lock()) return;
  tHoldsInterrupts = this;
  inInterrupt_.store(true);
  struct Leave {
    const Machine* self;
    std::atomic<bool>& flag;
    ~Leave() {
      flag.store(false);
      tHoldsInterrupts = nullptr;
    }
  } leave{this, inInterrupt_};
  for (;;) {
    std::optional<std::uint8_t> vec;
    {
      std::lock_guard lock(deviceLock_);
      vec = pic_.acknowledge();
    }
    if (!vec) break;
    Regs regs;
    callFar(vector(*vec), regs);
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
  std::lock_guard lock(waitMutex_);
  clockMoved_.notify_all();
}

}  // namespace zv
