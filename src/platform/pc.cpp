#include "platform/pc.h"

namespace zv {

Pc::Pc(const PcConfig& cfg)
    : config(cfg),
      machine(cfg.timeMode),
      pit(machine),
      vga(machine),
      bios(machine, vga, keyboard, cfg.coprocessor == Coprocessor::FromHost && hostHasCoprocessor()),
      data()
// --- sound and storage devices (DMA controllers, GF1 card, DOS) ---
{
}

}  // namespace zv
