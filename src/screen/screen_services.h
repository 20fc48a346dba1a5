#pragma once
// The VGA operations every scene uses: mode set, the BIOS 8x8 font pointer,
// the retrace wait, one DAC entry, 4-byte copies and fills, and the CRTC's
// maximum-scan-line register. They reach the card only through the BIOS video
// service (INT 10h), its ports and memory.
#include <cstdint>

#include "platform/machine.h"

namespace zv::screen {

class ScreenServices {
 public:
  explicit ScreenServices(Machine& machine) : m_(machine) {}

  void SetVideoMode(std::uint8_t mode);  // INT 10h, AH=00h
  FarPtr GetFontTable();                 // INT 10h, AX=1130h, BH=01h (vector 43h's set)
  void WaitRetrace();                    // start of the next vertical retrace (3DAh bit 3)
  void SetColor(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  // count div 4 units of 4 bytes; the last count mod 4 bytes are left alone.
  void CopyBuffer(FarPtr source, FarPtr destination, std::uint16_t count);
  void FillBuffer(FarPtr destination, std::uint16_t count, std::uint8_t value);
  void SetMaxScanLine(std::uint8_t value);  // CRTC register 9

 private:
  Machine& m_;
};

}  // namespace zv::screen
