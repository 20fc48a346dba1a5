/*
 * Turns writes to the timer's ports into a repeating IRQ 0 on the machine's clock. Each completed
 * divisor goes through restart(), which drops the scheduled event and takes a new epoch; fire()
 * then keeps one event scheduled, whose callback schedules the next.
 */
#include "platform/pit.h"

#include "platform/memory_map.h"

namespace zv {

Pit::Pit(Machine& machine) : m_(machine) {
  m_.portBus().map(
      0x40, 0x43, [](std::uint16_t) -> std::uint8_t { return 0; },
      [this](std::uint16_t p, std::uint8_t v) { write(p, v); });
  FarPtr biosTimer = m_.registerNative([this](Regs&) {
    Memory& mem = m_.memory();
    mem.write32(memory_map::kBiosTickCount, mem.read32(memory_map::kBiosTickCount) + 1);
    m_.out8(0x20, 0x20);
  });
  m_.setVector(0x08, biosTimer);
  restart();
}

// The scheduled callback captures this, so it must not outlive the object.
Pit::~Pit() { m_.cancel(event_); }

void Pit::write(std::uint16_t port, std::uint8_t v) {
  if (port == 0x43) {
    if ((v >> 6) != 0) return;  // only channel 0 is wired to anything here
    std::uint8_t access = (v >> 4) & 3;
    if (access == 0) return;  // counter latch: reads are not modelled
    access_ = access;
    // A new control word drops a half-written pair: the next byte counts as the low one again.
    highNext_ = false;
    return;
  }
  if (port != 0x40) return;
  switch (access_) {
    case 1:
      divisor_ = v;
      restart();
      break;
    case 2:
      divisor_ = static_cast<std::uint16_t>(v << 8);
      restart();
      break;
    default:
      if (!highNext_) {
        latchLow_ = v;
        highNext_ = true;
      } else {
        // Bytes 00h, then 10h give 1000h = 4096, about 291 interrupts a second; until the second
        // byte the old divisor keeps running.
        divisor_ = static_cast<std::uint16_t>(latchLow_ | (v << 8));
        highNext_ = false;
        restart();
      }
  }
}

void Pit::restart() {
  m_.cancel(event_);
  epoch_ = m_.now();
  count_ = 0;
  fire();
}

// Schedules the next interrupt; times are computed from the epoch so that
// rounding never accumulates.
void Pit::fire() {
  auto at = [this](std::uint64_t n) {
    return epoch_ + mulDiv(static_cast<std::int64_t>(n) * divisor(), kNanosPerSecond, kInputHz);
  };
  event_ = m_.schedule(at(count_ + 1), [this] {
    ++count_;
    m_.raiseIrq(0);
    fire();
  });
}

}  // namespace zv
