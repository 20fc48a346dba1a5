#pragma once
// The operating-system services a load uses, through DOS's INT 21h: the
// module file (open 3Dh, read 3Fh, seek 42h, close 3Eh) and the memory
// blocks of the two stores (allocate 48h, resize 4Ah, free 49h).
#include <cstdint>

#include "player/loader/loader_state.h"
#include "player/loader/song_data.h"

namespace zv::player {

struct ModulePlayer;

// --- the module file. A failing seek or read sets loadStatus to
// kReadFailing (unless a status is already set) and returns false; what it
// did not reach keeps its earlier contents.

// Opens the zero-terminated name in the name buffer for reading.
bool openModuleFile(ModulePlayer& player);
void closeModuleFile(ModulePlayer& player);
// To baseOffset + offset from the file's start.
bool seekModule(ModulePlayer& player, std::uint64_t offset);
// n bytes (at most 65535, as one DOS read carries) to the linear address buffer.
bool readModule(ModulePlayer& player, std::uint32_t buffer, std::uint32_t n);
// Up to n bytes (at most 65535): fewer at the file's end is no failure, only
// an error the operating system reports is. Returns the bytes read.
std::uint32_t readModuleUpTo(ModulePlayer& player, std::uint32_t buffer, std::uint32_t n);
// The position in the file (from its start, not from baseOffset): a seek of
// 0 bytes from the current position. 0 when it fails.
std::uint32_t filePosition(ModulePlayer& player);

// --- memory blocks

// The largest free block there is, allocated whole; segment 0 when there is none.
MemoryBlock allocateLargestBlock(ModulePlayer& player);
// Shrinks the block to bytes, rounded up to whole paragraphs.
void shrinkBlock(ModulePlayer& player, MemoryBlock& block, std::uint32_t bytes);
// Frees the block if it is held and forgets it.
void freeBlock(ModulePlayer& player, MemoryBlock& block);

// Where a store in block may be written: from its start up to its end, but
// ending at least one paragraph below the TransferBuffer. A block that
// starts there or inside the TransferBuffer has no room at all.
StoreCursor storeCursor(const MemoryBlock& block);

}  // namespace zv::player
