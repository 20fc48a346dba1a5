#include "demo/dos_console.h"

#include <algorithm>

namespace zv::demo {

void writeConsoleText(Machine& machine, std::uint32_t buffer, std::string_view text) {
  // Longer texts go out in pieces, so the buffer is never overrun.
  while (!text.empty()) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), kConsoleTextSize));
    machine.memory().copyIn(buffer, text.data(), n);
    const FarPtr at = FarPtr::fromLinear(buffer);
    Regs r;
    r.setAx(0x40, 0x00);
    r.bx = 1;
    r.cx = n;
    r.ds = at.segment;
    r.dx = at.offset;
    machine.intr(0x21, r);
    text.remove_prefix(n);
  }
}

}  // namespace zv::demo
