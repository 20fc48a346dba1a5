#include "demo/demo.h"

#include "demo/dos_console.h"
#include "platform/memory_map.h"

namespace zv::demo {

Demo::Demo(Machine& m, DataArea& d)
    : machine(m),
      data(d),
      screen(m),
      heap(m, d, memory_map::kDemoHeap, memory_map::kDemoHeapSize),
      consoleText(d.reserve(kConsoleTextSize)) {}

std::uint16_t Random(Demo& demo, std::uint16_t n) {
  demo.randomSeed = demo.randomSeed * 134775813u + 1u;
  return static_cast<std::uint16_t>((std::uint64_t{demo.randomSeed} * n) >> 32);
}

bool KeyPressed(Demo& demo) {
  // The second half of an extended key counts as a pending key.
  if (demo.pendingScanCode != 0) return true;
  Regs r;
  r.setAx(0x01, 0x00);
  demo.machine.intr(0x16, r);
  return !r.zero;
}

std::uint8_t ReadKey(Demo& demo) {
  if (demo.pendingScanCode != 0) {
    const std::uint8_t scan = demo.pendingScanCode;
    demo.pendingScanCode = 0;
    return scan;
  }
  Regs r;
  r.setAx(0x00, 0x00);
  demo.machine.intr(0x16, r);
  // An extended key has no character: it answers 0 now and its scan code at
  // the next read.
  if (r.al() == 0) demo.pendingScanCode = r.ah();
  return r.al();
}

void FlushKeys(Demo& demo) {
  while (KeyPressed(demo)) ReadKey(demo);
}

void WriteConsole(Demo& demo, std::string_view text) { writeConsoleText(demo.machine, demo.consoleText, text); }

}  // namespace zv::demo
