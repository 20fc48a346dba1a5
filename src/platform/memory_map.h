#pragma once
// Where things sit in the emulated machine's first megabyte, as on a DOS PC
// with the program loaded low and the rest of conventional memory free.
#include <cstdint>

namespace zv::memory_map {

constexpr std::uint32_t kInterruptVectors = 0x00000;  // 256 far pointers
constexpr std::uint32_t kBiosData = 0x00400;           // BIOS data area
constexpr std::uint32_t kBiosTickCount = 0x0046C;      // u32 timer ticks since midnight
constexpr std::uint32_t kEnvironment = 0x01000;        // environment block
constexpr std::uint32_t kEnvironmentSize = 0x8000;     // at most 32 KB, as DOS allows
constexpr std::uint32_t kPsp = 0x09000;                // program segment prefix (256 bytes)
constexpr std::uint16_t kPspEnvSegmentOffset = 0x2C;   // PSP word: segment of the environment
constexpr std::uint32_t kProgramImage = 0x09100;       // code and data of the program
constexpr std::uint32_t kProgramImageSize = 0x10000;   // 64 KB: the program's data segment
constexpr std::uint32_t kStackSize = 16384;            // the demo's stack
constexpr std::uint32_t kDemoHeap = 0x1D100;           // kProgramImage + image + stack
constexpr std::uint32_t kDemoHeapSize = 300000;        // the demo's heap cap
constexpr std::uint32_t kDemoFreeMemory = 0x66500;     // first free paragraph after the demo's heap
constexpr std::uint32_t kPlayerFreeMemory = 0x1D100;   // gf1play: no demo heap, free memory starts after the stack
constexpr std::uint32_t kTransferBuffer = 0x90000;     // the loaders' 64 KB buffer and DMA source
constexpr std::uint32_t kConventionalEnd = 0xA0000;    // end of DOS memory
constexpr std::uint32_t kVgaFrame = 0xA0000;           // mode 13h frame, 64,000 bytes
constexpr std::uint32_t kVgaRom = 0xC0000;             // the VGA card's ROM, 32 KB
constexpr std::uint32_t kVgaFont8x8 = 0xC1000;         // C000:1000, its 8x8 set of all 256 codes
constexpr std::uint32_t kBiosFont8x8 = 0xFFA6E;        // F000:FA6E, the system BIOS's 8x8 set, codes 0-127
constexpr std::uint32_t kNativeCode = 0xF1000;         // entry points of native routines
constexpr std::uint32_t kNativeCodeEnd = 0xF9000;

}  // namespace zv::memory_map
