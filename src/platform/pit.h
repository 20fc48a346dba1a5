#pragma once
// The 8253/8254 interval timer, channel 0: a 1,193,182 Hz input divided by the
// programmed divisor raises IRQ 0. Divisor 0 means 65,536 (the BIOS's 18.2 Hz).
// The BIOS's own handler on vector 08h counts the tick counter in the BIOS
// data area and acknowledges the interrupt controller.
#include <cstdint>

#include "platform/machine.h"

namespace zv {

class Pit {
 public:
  static constexpr std::int64_t kInputHz = 1'193'182;

  explicit Pit(Machine& machine);
  ~Pit();

  std::uint32_t divisor() const { return divisor_ ? divisor_ : 65536; }

 private:
  void write(std::uint16_t port, std::uint8_t v);
  void restart();
  void fire();

  Machine& m_;
  std::uint16_t divisor_ = 0;
  std::uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
  bool highNext_ = false;
  std::uint8_t latchLow_ = 0;
  Nanos epoch_ = 0;            // time the current divisor took effect
  std::uint64_t count_ = 0;    // interrupts raised since then
  Machine::EventId event_ = 0;
};

}  // namespace zv
