#pragma once
// The BIOS services the programs call: INT 10h (video mode set, get mode,
// character set pointers), INT 11h (equipment word) and INT 16h (keyboard).
// The 8x8 character set is in ROM twice, as on a VGA machine: codes 0-127 at
// F000:FA6E in the system BIOS (the ROM ends 1,426 bytes later, so the upper
// half cannot follow there) and all 256 codes in the VGA ROM, where vector 43h
// points; vector 1Fh points to the upper half there.
#include <cstdint>
#include <functional>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"

namespace zv {

class Bios {
 public:
  // Where keys come from besides the buffer.
  struct KeyHooks {
    // Before a key test or read that finds the buffer empty: may push keys
    // that are already available (the terminal in text mode).
    std::function<void()> poll;
    // A read that still finds the buffer empty: returns the key it waited for.
    std::function<Key()> wait;
  };

  Bios(Machine& machine, Vga& vga, Keyboard& keyboard, bool coprocessor);

  void setKeyHooks(KeyHooks hooks) { keyHooks_ = std::move(hooks); }
  std::uint16_t equipmentWord() const;

 private:
  void video(Regs& r);
  void keyboardService(Regs& r);
  void fontPointer(Regs& r);
  Key waitForKey();

  Machine& m_;
  Vga& vga_;
  Keyboard& keyboard_;
  bool coprocessor_;
  KeyHooks keyHooks_;
};

// Whether the host processor has floating-point hardware, from the system's
// description of it (/proc/cpuinfo); true when that cannot be read.
bool hostHasCoprocessor();

}  // namespace zv
