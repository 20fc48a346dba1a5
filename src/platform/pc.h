#pragma once
// One emulated PC: the machine core and every device on it, in the order
// they are built (a device is built after those it uses).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios.h"
#include "platform/data_area.h"
#include "platform/dma.h"
#include "platform/dos/dos.h"
#include "platform/gf1/gf1.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "platform/vga.h"

namespace zv {

// Which program the memory is laid out for: the demo keeps a 300,000-byte
// heap below the free DOS memory; the player alone leaves it all free.
enum class MemoryLayout { Demo, Player };

enum class Coprocessor { FromHost, Absent };

struct PcConfig {
  TimeMode timeMode = TimeMode::Virtual;
  std::string dosDirectory = ".";  // the host directory DOS shows as current
  // Files DOS finds in memory before the directory's (DosConfig::memoryFiles).
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> memoryFiles;
  // NAME=value entries of the program's environment; the host's own when empty.
  std::optional<std::vector<std::string>> environment;
  MemoryLayout layout = MemoryLayout::Demo;
  Coprocessor coprocessor = Coprocessor::FromHost;
  // What the program writes to DOS handles 1 and 2; empty: the host's stdout and stderr.
  std::function<void(std::string_view)> standardOutput;
  std::function<void(std::string_view)> standardError;
};

struct Pc {
  explicit Pc(const PcConfig& config);

  PcConfig config;
  Machine machine;
  Pit pit;
  Vga vga;
  Keyboard keyboard;
  Bios bios;
  DataArea data;

  // --- sound and storage devices (DMA controllers, GF1 card, DOS) ---
  Dma dma;
  Dos dos;
  // At the port that the environment's ULTRASND names; off the bus when it names none.
  Gf1 gf1;
};

// The DOS set-up a PcConfig asks for.
DosConfig dosConfigFor(const PcConfig& config);

}  // namespace zv
