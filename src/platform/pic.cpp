#include "platform/pic.h"

#include <bit>

#include "platform/port_bus.h"

namespace zv {

Pic::Pic(PortBus& ports) {
  chip_[0].vectorBase = 0x08;
  chip_[1].vectorBase = 0x70;
  // As the BIOS leaves them: timer, keyboard, the cascade and line 9 (the
  // bus's IRQ 2, redirected to vector 0Ah) open, the rest masked.
  chip_[0].imr = 0xB8;
  chip_[1].imr = 0xFD;
  PortBus::Handlers master{this};
  master.in8 = [](void* d, std::uint16_t p) { return static_cast<Pic*>(d)->read(0, p & 1); };
  master.out8 = [](void* d, std::uint16_t p, std::uint8_t v) { static_cast<Pic*>(d)->write(0, p & 1, v); };
  ports.map(0x20, 0x21, master);
  PortBus::Handlers slave{this};
  slave.in8 = [](void* d, std::uint16_t p) { return static_cast<Pic*>(d)->read(1, p & 1); };
  slave.out8 = [](void* d, std::uint16_t p, std::uint8_t v) { static_cast<Pic*>(d)->write(1, p & 1, v); };
  ports.map(0xA0, 0xA1, slave);
}

void Pic::raise(int line) {
  if (line < 0 || line > 15) return;
  if (line < 8) {
    chip_[0].irr = static_cast<std::uint8_t>(chip_[0].irr | (1u << line));
  } else {
    chip_[1].irr = static_cast<std::uint8_t>(chip_[1].irr | (1u << (line - 8)));
  }
}

int Pic::best(const Chip& k, unsigned cascade) {
  const unsigned req = (k.irr & ~k.imr & 0xFFu) | cascade;
  // The first line, by priority, that asks or is in service: one in service
  // holds back every line of equal or lower priority.
  const unsigned either = req | k.isr;
  if (either == 0) return -1;
  const int line = std::countr_zero(either);
  return (k.isr >> line & 1u) ? -1 : line;
}

unsigned Pic::cascade(int slaveLine) const { return slaveLine >= 0 && !(chip_[0].imr & 0x04) ? 0x04u : 0u; }

std::optional<std::uint8_t> Pic::pending() const {
  if (!anyRequest()) return std::nullopt;
  const int s = best(chip_[1], 0);
  const int line = best(chip_[0], cascade(s));
  if (line < 0) return std::nullopt;
  if (line == 2 && !(chip_[0].irr & 0x04)) return static_cast<std::uint8_t>(chip_[1].vectorBase + s);
  return static_cast<std::uint8_t>(chip_[0].vectorBase + line);
}

std::optional<std::uint8_t> Pic::acknowledge() {
  if (!anyRequest()) return std::nullopt;
  const int s = best(chip_[1], 0);
  const int line = best(chip_[0], cascade(s));
  if (line < 0) return std::nullopt;
  auto bit = static_cast<std::uint8_t>(1u << line);
  chip_[0].isr = static_cast<std::uint8_t>(chip_[0].isr | bit);
  if (line == 2 && !(chip_[0].irr & 0x04)) {
    auto sbit = static_cast<std::uint8_t>(1u << s);
    chip_[1].irr = static_cast<std::uint8_t>(chip_[1].irr & ~sbit);
    chip_[1].isr = static_cast<std::uint8_t>(chip_[1].isr | sbit);
    return static_cast<std::uint8_t>(chip_[1].vectorBase + s);
  }
  chip_[0].irr = static_cast<std::uint8_t>(chip_[0].irr & ~bit);
  return static_cast<std::uint8_t>(chip_[0].vectorBase + line);
}

void Pic::write(int c, bool data, std::uint8_t v) {
  Chip& k = chip_[c];
  if (!data) {
    if (v & 0x10) {  // ICW1: start of initialisation
      k.initStep = 1;
      k.needIcw4 = v & 0x01;
      k.imr = 0;
      k.isr = 0;
      k.irr = 0;
      return;
    }
    if ((v & 0x18) == 0x08) {  // OCW3: select the register that the command port reads
      if (v & 0x02) k.readIsr = v & 0x01;
      return;
    }
    // OCW2: end of interrupt
    if ((v & 0xE0) == 0x20) {  // non-specific: the highest-priority line in service
      k.isr = static_cast<std::uint8_t>(k.isr & (k.isr - 1));
    } else if ((v & 0xE0) == 0x60) {  // specific
      k.isr = static_cast<std::uint8_t>(k.isr & ~(1u << (v & 7)));
    }
    return;
  }
  switch (k.initStep) {
    case 1:  // ICW2: vector base
      k.vectorBase = static_cast<std::uint8_t>(v & 0xF8);
      k.initStep = 2;
      return;
    case 2:  // ICW3: cascade wiring (fixed here)
      k.initStep = k.needIcw4 ? 3 : 0;
      return;
    case 3:  // ICW4: mode (8086 mode assumed)
      k.initStep = 0;
      return;
    default:  // OCW1: the mask
      k.imr = v;
  }
}

std::uint8_t Pic::read(int c, bool data) const {
  const Chip& k = chip_[c];
  if (data) return k.imr;
  return k.readIsr ? k.isr : k.irr;
}

}  // namespace zv
