/*
 * Wraps DOS file and memory calls for the loader: each function fills a register set, issues the
 * interrupt and judges the result by the carry flag. File calls share the handle and open flag in
 * the loader state, and failed seeks and reads are recorded in its status, so a converter can run
 * on and leave the check to the end. A store is allocated at the largest size, written through its
 * cursor, then shrunk to what was used.
 */
#include "player/loader/loader_dos.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/memory_map.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint8_t kDosInterrupt = 0x21;

Regs dosCall(ModulePlayer& player, Regs r) {
  player.machine.intr(kDosInterrupt, r);
  return r;
}

// Only a clean status is replaced, so an earlier cause such as kOutOfMemory survives later read
// errors.
void failRead(ModulePlayer& player) {
  if (player.loader.loadStatus == kLoaded) player.loader.loadStatus = kReadFailing;
}

}  // namespace

// Leaves loadStatus alone on failure; the caller sets kCannotOpen.
bool openModuleFile(ModulePlayer& player) {
  const FarPtr name = FarPtr::fromLinear(player.loader.nameBuffer);
  Regs r;
  r.setAx(0x3D, 0x00);  // read access
  r.ds = name.segment;
  r.dx = name.offset;
  r = dosCall(player, r);
  if (r.carry) return false;
  player.loader.fileHandle = r.ax;
  player.loader.fileOpen = true;
  return true;
}

void closeModuleFile(ModulePlayer& player) {
  if (!player.loader.fileOpen) return;
  Regs r;
  r.setAx(0x3E, 0);
  r.bx = player.loader.fileHandle;
  dosCall(player, r);
  player.loader.fileOpen = false;
}

bool seekModule(ModulePlayer& player, std::uint64_t offset) {
  // Added in 64 bits so the sum cannot wrap: base FFFFFFF0h plus 20h is refused instead of landing
  // at 10h.
  const std::uint64_t target = std::uint64_t{player.loader.baseOffset} + offset;
  if (!player.loader.fileOpen || target > 0xFFFFFFFFu) {
    failRead(player);
    return false;
  }
  Regs r;
  r.setAx(0x42, 0x00);  // from the start
  r.bx = player.loader.fileHandle;
  r.cx = static_cast<std::uint16_t>(target >> 16);
  r.dx = static_cast<std::uint16_t>(target);
  r = dosCall(player, r);
  if (r.carry) {
    failRead(player);
    return false;
  }
  return true;
}

namespace {

// One DOS read; the bytes delivered, or -1 when DOS reports an error.
std::int32_t dosRead(ModulePlayer& player, std::uint32_t buffer, std::uint32_t n) {
  const FarPtr at = FarPtr::fromLinear(buffer);
  Regs r;
  r.setAx(0x3F, 0);
  r.bx = player.loader.fileHandle;
  r.cx = static_cast<std::uint16_t>(n);
  r.ds = at.segment;
  r.dx = at.offset;
  r = dosCall(player, r);
  // AX widens to 0..65535, so -1 cannot be mistaken for a byte count.
  return r.carry ? -1 : r.ax;
}

}  // namespace

bool readModule(ModulePlayer& player, std::uint32_t buffer, std::uint32_t n) {
  if (n == 0) return true;
  // A short read fails too, though the bytes that did arrive stay in the buffer.
  if (!player.loader.fileOpen || n > 0xFFFF || dosRead(player, buffer, n) != static_cast<std::int32_t>(n)) {
    failRead(player);
    return false;
  }
  return true;
}

std::uint32_t readModuleUpTo(ModulePlayer& player, std::uint32_t buffer, std::uint32_t n) {
  if (n == 0) return 0;
  const std::int32_t got = player.loader.fileOpen && n <= 0xFFFF ? dosRead(player, buffer, n) : -1;
  if (got < 0) {
    failRead(player);
    return 0;
  }
  return static_cast<std::uint32_t>(got);
}

// convertMod adds this to a size that began as minus baseOffset: base 1000 and position 5000 give
// 4000 bytes.
std::uint32_t filePosition(ModulePlayer& player) {
  if (!player.loader.fileOpen) return 0;
  Regs r;
  r.setAx(0x42, 0x01);  // 0 bytes from the current position
  r.bx = player.loader.fileHandle;
  r = dosCall(player, r);
  if (r.carry) {
    failRead(player);
    return 0;
  }
  return (std::uint32_t{r.dx} << 16) | r.ax;
}

MemoryBlock allocateLargestBlock(ModulePlayer& player) {
  // A request for FFFFh paragraphs (more than conventional memory holds)
  // fails and reports the largest block in BX.
  Regs r;
  r.setAx(0x48, 0);
  r.bx = 0xFFFF;
  r = dosCall(player, r);
  if (!r.carry) return MemoryBlock{r.ax, 0xFFFFu * 16};
  const std::uint16_t largest = r.bx;
  if (largest == 0) return {};
  // Starts from fresh registers so nothing the failed request returned carries over.
  r = Regs{};
  r.setAx(0x48, 0);
  r.bx = largest;
  r = dosCall(player, r);
  if (r.carry) return {};
  return MemoryBlock{r.ax, std::uint32_t{largest} * 16};
}

void shrinkBlock(ModulePlayer& player, MemoryBlock& block, std::uint32_t bytes) {
  if (block.segment == 0) return;
  // Rounds up but never grows the block: 33 bytes become 3 paragraphs, or fewer if the block is
  // smaller.
  const std::uint32_t paragraphs = std::min((bytes + 15) / 16, block.bytes / 16);
  Regs r;
  r.setAx(0x4A, 0);
  r.es = block.segment;
  r.bx = static_cast<std::uint16_t>(paragraphs);
  r = dosCall(player, r);
  // If DOS refuses, the old size stays, matching what is still held.
  if (!r.carry) block.bytes = paragraphs * 16;
}

void freeBlock(ModulePlayer& player, MemoryBlock& block) {
  if (block.segment == 0) return;
  Regs r;
  r.setAx(0x49, 0);
  r.es = block.segment;
  dosCall(player, r);
  // Emptied whatever DOS answers, so a second call does nothing.
  block = {};
}

StoreCursor storeCursor(const MemoryBlock& block) {
  // When a store is shrunk, DOS writes the memory control block of the free
  // rest in the paragraph behind it; that paragraph must not be one of the
  // TransferBuffer's, which the next converter step overwrites.
  constexpr std::uint32_t kBufferStart = memory_map::kTransferBuffer;
  constexpr std::uint32_t kBufferEnd = kBufferStart + kTransferBufferSize;
  constexpr std::uint32_t kStoreLimit = kBufferStart - 16;
  if (block.segment == 0) return {};
  std::uint32_t limit = block.end();
  if (block.start() < kStoreLimit) {
    limit = std::min(limit, kStoreLimit);
  } else if (block.start() < kBufferEnd) {
    // Limit equal to start means no room, which the converters report as out of memory. A block
    // starting past the buffer keeps its full length.
    limit = block.start();
  }
  return StoreCursor{block.start(), limit};
}

}  // namespace zv::player
