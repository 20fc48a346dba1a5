#pragma once
// The card's port accesses as gf1play's register log and the library's port
// callback show them: the accesses to the card's own ports, each data port
// access with the GF1 register selected at the time.
#include <cstdint>
#include <optional>

#include "platform/port_bus.h"

namespace gf1play {

struct CardAccess {
  std::uint16_t port = 0;
  int reg = -1;  // for the data ports
  std::uint16_t value = 0;
  int bits = 8;
  bool write = false;
};

class PortWatch {
 public:
  // The access as a card access, when it reaches the card at base.
  std::optional<CardAccess> take(std::uint16_t base, const zv::PortAccess& a);

 private:
  // The card latches the register number written to its register select
  // port; the data ports act on that register.
  std::uint8_t selectedRegister_ = 0;
};

}  // namespace gf1play
