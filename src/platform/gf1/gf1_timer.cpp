// The card's two timers. Timer 1 counts from its register (46h) up to 256 in
// steps of 80 us, timer 2 (47h) in steps of 320 us; at the top each sets its
// status flag, raises its interrupt when register 45h enables it, and starts
// again from the register's value. They are started and stopped through the
// timer pair at +8/+9: +8 := 04h selects the control, and the value then
// written to +9 has bit 0 run timer 1, bit 1 run timer 2, bits 6 and 5 keep
// the expiries of timer 1 and 2 out of the status, and bit 7 clears the
// flags and the timer interrupts instead.
#include "platform/gf1/gf1.h"

namespace zv {

namespace {

constexpr std::uint8_t kDataClear = 0x80;
constexpr std::uint8_t kDataMask1 = 0x40;
constexpr std::uint8_t kDataMask2 = 0x20;
constexpr std::uint8_t kControlIrq1 = 0x04;
constexpr std::uint8_t kControlIrq2 = 0x08;

constexpr Nanos kStep[2] = {80'000, 320'000};

}  // namespace

Nanos Gf1::timerPeriod(int n) const { return (256 - timers_[n].count) * kStep[n]; }

void Gf1::writeTimerData(std::uint8_t v) {
  if (v & kDataClear) {
    for (Timer& t : timers_) {
      t.expired = false;
      t.pending = false;
    }
    updateIrqLine();
    return;
  }
  timerMask_ = v & (kDataMask1 | kDataMask2);
  for (int n = 0; n < 2; ++n) {
    if (v & (1u << n)) {
      startTimer(n);
    } else {
      stopTimer(n);
    }
  }
}

std::uint8_t Gf1::timerStatus() const {
  std::uint8_t s = 0;
  if (timers_[0].expired) s |= 0x40;
  if (timers_[1].expired) s |= 0x20;
  if (s) s |= 0x80;
  return s;
}

// Register 45h: clearing a timer's enable bit also acknowledges its pending
// interrupt; setting it again arms it for the next expiry.
void Gf1::writeTimerControl(std::uint8_t v) {
  timerControl_ = v;
  if (!(v & kControlIrq1)) timers_[0].pending = false;
  if (!(v & kControlIrq2)) timers_[1].pending = false;
  updateIrqLine();
}

void Gf1::startTimer(int n) {
  Timer& t = timers_[n];
  if (t.running || !running()) return;
  t.running = true;
  t.last = m_.now();
  scheduleTimer(n);
}

void Gf1::stopTimer(int n) {
  Timer& t = timers_[n];
  if (!t.running) return;
  m_.cancel(t.event);
  t.event = 0;
  t.running = false;
}

// Each period is counted from the last expiry, so the rate never drifts; the
// count register is read again at every reload.
void Gf1::scheduleTimer(int n) {
  Timer& t = timers_[n];
  const Nanos due = t.last + timerPeriod(n);
  t.event = m_.schedule(due, [this, n, due] {
    timers_[n].last = due;
    timerExpired(n);
  });
}

void Gf1::timerExpired(int n) {
  Timer& t = timers_[n];
  if (!(timerMask_ & (n == 0 ? kDataMask1 : kDataMask2))) t.expired = true;
  if (timerControl_ & (n == 0 ? kControlIrq1 : kControlIrq2)) {
    t.pending = true;
    updateIrqLine();
  }
  scheduleTimer(n);
}

}  // namespace zv
