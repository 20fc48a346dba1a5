#pragma once
// The run-length decoder for 256-colour PCX pictures held in the program's
// memory: pixels into a buffer of emulated memory, the palette into the DAC.
#include <cstdint>
#include <span>

#include "demo/demo.h"

namespace zv::demo {

constexpr std::uint32_t kPcxHeaderSize = 128;

// Decodes the pixels after the 128-byte header into destination until more
// than limit bytes are written (only whole runs are tested against it), then
// takes the 768 palette bytes behind the byte after the last one read and
// sets all 256 DAC entries from them, each component divided by 4. The
// destination holds limit + 1 bytes: a run that would go past them is cut
// there. Returns false when the source ended before the pixels or the palette
// were complete; the missing palette bytes then count as 0.
bool DecodePcx(Demo& demo, std::span<const std::uint8_t> source, FarPtr destination, std::uint16_t limit);

}  // namespace zv::demo
