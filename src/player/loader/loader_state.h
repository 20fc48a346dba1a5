#pragma once
// The loader front end's state: the status of the load under way or last
// finished, the open module file, the two DOS memory blocks that hold the
// song's stores, and the buffers DOS reads into (in emulated memory).
#include <cstdint>

#include "platform/memory_map.h"

namespace zv::player {

enum LoadStatus : std::uint16_t {
  kLoaded = 0,
  kCannotOpen = 1,
  kReadFailing = 2,  // only while a load runs: a seek or read failed; reported as kReadError
  kOutOfMemory = 3,
  kNotRecognised = 4,
  kXmTooOld = 5,
  kReadError = 6,
};

// The module's first bytes: enough for every signature and the whole XM
// and S3M song headers.
constexpr std::uint32_t kHeaderBufferSize = 1084;
// A length-prefixed name holds up to 255 characters; DOS gets them closed by a zero.
constexpr std::uint32_t kNameBufferSize = 256;
// The TransferBuffer: 64 KB at memory_map::kTransferBuffer, on a 64 KB
// boundary so a DMA transfer from its start never crosses a DMA page. It lies
// inside the free memory the stores are taken from; the stores stay below it.
constexpr std::uint32_t kTransferBufferSize = 0x10000;

// A DOS memory block: its segment (the handle DOS knows it by; 0 = none)
// and the bytes it spans.
struct MemoryBlock {
  std::uint16_t segment = 0;
  std::uint32_t bytes = 0;
  std::uint32_t start() const { return std::uint32_t{segment} << 4; }
  std::uint32_t end() const { return start() + bytes; }
};

// The file's channels that a conversion gave no internal channel, by cause.
// Only S3M marks channels so.
struct SkippedChannels {
  std::uint16_t fm = 0;        // AdLib FM channels (settings 16 and above), which the card cannot play
  std::uint16_t disabled = 0;  // channels the file marks disabled (bit 7), its unused ones (FFh) aside
};

struct LoaderState {
  std::uint16_t loadStatus = kLoaded;
  std::uint16_t fileHandle = 0;
  bool fileOpen = false;
  std::uint32_t baseOffset = 0;  // file offset of the module's first byte
  std::uint8_t patternsOnly = 0;

  MemoryBlock patternStore;
  MemoryBlock instrumentStore;
  std::uint32_t patternStoreSize = 0;     // bytes written into the PatternStore
  std::uint32_t instrumentStoreSize = 0;  // bytes written into the InstrumentStore

  // Linear addresses in emulated memory.
  std::uint32_t headerBuffer = 0;  // kHeaderBufferSize bytes, reserved from the program's data segment
  // How many of the header buffer's bytes the file held; the rest are 0. A
  // converter that needs more of them has met the file's end.
  std::uint32_t headerBytes = 0;
  // The channel count of a MOD signature refused for naming more channels
  // than the player holds; 0 for any other load.
  std::uint16_t refusedModChannels = 0;
  SkippedChannels skippedChannels;
  std::uint32_t nameBuffer = 0;    // kNameBufferSize bytes, likewise
  std::uint32_t emptyName = 0;     // one zero byte: what an invalid record reference points at
};

}  // namespace zv::player
