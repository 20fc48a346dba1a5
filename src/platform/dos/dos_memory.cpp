// Memory blocks as DOS keeps them: each block is preceded by a one-paragraph
// memory control block (MCB) of type 'M', or 'Z' for the last, its owner's
// PSP segment (0 = free) and its size in paragraphs. The chain runs from the
// first free paragraph to the end of conventional memory; allocation takes the
// first block that fits and splits it. Since the MCBs are in the program's
// memory, a program can damage them: every walk checks each MCB and stops
// with "memory control blocks destroyed" rather than follow a broken chain.
#include "platform/dos/dos.h"

namespace zv {

namespace {

constexpr std::uint8_t kMiddle = 'M';
constexpr std::uint8_t kLast = 'Z';

}  // namespace

void Dos::initChain() {
  firstMcb_ = static_cast<std::uint16_t>((config_.firstFree + 15) >> 4);
  writeMcb({firstMcb_, kLast, 0, static_cast<std::uint16_t>(kChainEnd - firstMcb_ - 1)});
}

bool Dos::readMcb(std::uint16_t segment, Mcb& out) const {
  const Memory& mem = m_.memory();
  const std::uint32_t a = std::uint32_t{segment} << 4;
  out = {segment, mem.read8(a), mem.read16(a + 1), mem.read16(a + 3)};
  if (out.type != kMiddle && out.type != kLast) return false;
  const std::uint32_t end = std::uint32_t{segment} + 1 + out.size;
  // A middle block must leave room for the next MCB; the last ends at or below the chain's end.
  return out.type == kLast ? end <= kChainEnd : end < kChainEnd;
}

void Dos::writeMcb(const Mcb& mcb) {
  Memory& mem = m_.memory();
  const std::uint32_t a = std::uint32_t{mcb.segment} << 4;
  mem.write8(a, mcb.type);
  mem.write16(a + 1, mcb.owner);
  mem.write16(a + 3, mcb.size);
  for (std::uint32_t i = 5; i < 16; ++i) mem.write8(a + i, 0);
}

bool Dos::chain(std::vector<Mcb>& out) {
  out.clear();
  Mcb mcb{};
  std::uint16_t segment = firstMcb_;
  for (;;) {
    if (!readMcb(segment, mcb)) return false;
    if (!out.empty() && out.back().owner == 0 && mcb.owner == 0) {
      // Two free neighbours become one block.
      Mcb& prev = out.back();
      prev.size = static_cast<std::uint16_t>(prev.size + 1 + mcb.size);
      prev.type = mcb.type;
      writeMcb(prev);
    } else {
      out.push_back(mcb);
    }
    if (mcb.type == kLast) return true;
    segment = static_cast<std::uint16_t>(segment + 1 + mcb.size);
  }
}

// 48h: BX paragraphs -> AX the block's segment; on failure AX = 8 and BX the
// largest block there is (a request for FFFFh paragraphs asks just that).
void Dos::allocate(Regs& r) {
  std::vector<Mcb> blocks;
  if (!chain(blocks)) return fail(r, dos_error::kChainDestroyed);
  std::uint16_t largest = 0;
  for (Mcb& b : blocks) {
    if (b.owner != 0) continue;
    if (b.size > largest) largest = b.size;
    if (b.size < r.bx) continue;
    if (b.size > r.bx) {
      writeMcb({static_cast<std::uint16_t>(b.segment + 1 + r.bx), b.type, 0,
                static_cast<std::uint16_t>(b.size - r.bx - 1)});
      b.type = kMiddle;
      b.size = r.bx;
    }
    b.owner = pspSegment();
    writeMcb(b);
    r.ax = static_cast<std::uint16_t>(b.segment + 1);
    return succeed(r);
  }
  r.bx = largest;
  fail(r, dos_error::kInsufficientMemory);
}

// 49h: ES the block's segment.
void Dos::free(Regs& r) {
  std::vector<Mcb> blocks;
  if (!chain(blocks)) return fail(r, dos_error::kChainDestroyed);
  for (Mcb& b : blocks) {
    if (b.segment + 1 != r.es || b.owner == 0) continue;
    b.owner = 0;
    writeMcb(b);
    chain(blocks);  // merges it with free neighbours
    return succeed(r);
  }
  fail(r, dos_error::kInvalidBlock);
}

// 4Ah: ES the block's segment, BX its new size. Growing takes from the free
// block after it; on failure AX = 8 and BX the most this block could have.
void Dos::resize(Regs& r) {
  std::vector<Mcb> blocks;
  if (!chain(blocks)) return fail(r, dos_error::kChainDestroyed);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Mcb b = blocks[i];
    if (b.segment + 1 != r.es || b.owner == 0) continue;
    if (r.bx > b.size) {
      const bool nextFree = i + 1 < blocks.size() && blocks[i + 1].owner == 0;
      const std::uint32_t most = b.size + (nextFree ? 1u + blocks[i + 1].size : 0u);
      if (r.bx > most) {
        r.bx = static_cast<std::uint16_t>(most);
        return fail(r, dos_error::kInsufficientMemory);
      }
      b.size = static_cast<std::uint16_t>(most);
      b.type = blocks[i + 1].type;
    }
    if (r.bx < b.size) {
      writeMcb({static_cast<std::uint16_t>(b.segment + 1 + r.bx), b.type, 0,
                static_cast<std::uint16_t>(b.size - r.bx - 1)});
      b.type = kMiddle;
      b.size = r.bx;
    }
    writeMcb(b);
    chain(blocks);
    return succeed(r);
  }
  fail(r, dos_error::kInvalidBlock);
}

}  // namespace zv
