#pragma once
// The two cascaded 8259 interrupt controllers: master at 20h/21h (IRQ 0-7 on
// vectors 08h-0Fh), slave at A0h/A1h (IRQ 8-15 on vectors 70h-77h, on master
// line 2). Edge-triggered: a raised line is requested until it is delivered,
// and not delivered again until its interrupt has been acknowledged (EOI).
#include <cstdint>
#include <optional>

namespace zv {

class PortBus;

class Pic {
 public:
  explicit Pic(PortBus& ports);

  void raise(int line);  // 0..15
  // The vector of the interrupt the controllers would deliver now, if any.
  std::optional<std::uint8_t> pending() const;
  // Whether any line is requested and not masked: without one nothing is
  // pending, and most looks find none.
  bool anyRequest() const { return ((chip_[0].irr & ~chip_[0].imr) | (chip_[1].irr & ~chip_[1].imr)) != 0; }
  // Delivers it: the request moves to in-service. Returns its vector.
  std::optional<std::uint8_t> acknowledge();

  std::uint8_t mask(int controller) const { return chip_[controller].imr; }
  std::uint8_t inService(int controller) const { return chip_[controller].isr; }
  std::uint8_t requested(int controller) const { return chip_[controller].irr; }

 private:
  struct Chip {
    std::uint8_t irr = 0, isr = 0, imr = 0xFF;
    std::uint8_t vectorBase = 0;
    int initStep = 0;  // 0 = ready; 1..3 = waiting for ICW2..ICW4
    bool needIcw4 = false;
    bool readIsr = false;
  };
  void write(int c, bool data, std::uint8_t v);
  std::uint8_t read(int c, bool data) const;
  // Highest-priority deliverable line of one chip (line 0 is highest), -1 =
  // none; cascade holds the master's line 2 when the slave asks through it.
  static int best(const Chip& k, unsigned cascade);
  // The master's cascade request for the slave's best line.
  unsigned cascade(int slaveLine) const;
  Chip chip_[2];
};

}  // namespace zv
