#pragma once
// The BIOS services the programs call: INT 10h (video mode set, get mode,
// character set pointers), INT 11h (equipment word) and INT 16h (keyboard).
// It also places the 8x8 character set in ROM at F000:FA6E and points vector
// 43h at it.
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
