/*
 * Builds the emulated PC from its configuration: the constructor hands the devices the machine and
 * the other devices they rely on, and dosConfigFor turns the same settings into those DOS starts
 * with.
 */
#include "platform/pc.h"

namespace zv {

// gf1 takes its port from the environment held by dos, so dos must stay declared before it in Pc.
Pc::Pc(const PcConfig& cfg)
    : config(cfg),
      machine(cfg.timeMode),
      pit(machine),
      vga(machine),
      bios(machine, vga, keyboard, cfg.coprocessor == Coprocessor::FromHost && hostHasCoprocessor()),
      data(),
      // --- sound and storage devices (DMA controllers, GF1 card, DOS) ---
      dma(machine),
      dos(machine, dosConfigFor(cfg)),
      gf1(machine, dma, ultrasndPort(dos.environment())) {
}

DosConfig dosConfigFor(const PcConfig& config) {
  DosConfig dos;
  dos.directory = config.dosDirectory;
  dos.memoryFiles = config.memoryFiles;
  // An environment that is set but empty still replaces the DosConfig default; only an unset one
  // keeps it.
  if (config.environment) dos.environment = *config.environment;
  dos.firstFree = config.layout == MemoryLayout::Player ? memory_map::kPlayerFreeMemory
                                                        : memory_map::kDemoFreeMemory;
  dos.programName = config.layout == MemoryLayout::Player ? "C:\\GF1PLAY.EXE" : "C:\\ZORVEL.EXE";
  dos.standardOutput = config.standardOutput;
  dos.standardError = config.standardError;
  return dos;
}

}  // namespace zv
