#include <algorithm>
#include <string>

#include "demo/demo.h"
#include "demo/dos_console.h"

namespace zv::demo {

namespace {

constexpr std::uint32_t kParagraph = 16;

// Blocks are whole paragraphs, so every block starts at offset 0 of its own
// segment and a 64,000-byte buffer is reached with 16-bit offsets alone.
std::uint32_t paragraphs(std::uint16_t size) {
  return std::max<std::uint32_t>(kParagraph, (size + kParagraph - 1) & ~(kParagraph - 1));
}

// The code address the run-time library reports with its errors: where the
// program's heap calls sit.
constexpr std::string_view kErrorAddress = "0000:02A7";

}  // namespace

RuntimeHeap::RuntimeHeap(Machine& machine, DataArea& data, std::uint32_t base, std::uint32_t size)
    : m_(machine), message_(data.reserve(kConsoleTextSize)), base_(base), size_(size) {}

FarPtr RuntimeHeap::GetMem(std::uint16_t size) {
  const std::uint32_t need = paragraphs(size);
  if (usedCount_ == static_cast<int>(used_.size())) runError(203);
  // First fit: the lowest gap between the blocks in use that holds the request.
  std::uint32_t at = (base_ + kParagraph - 1) & ~(kParagraph - 1);
  int slot = 0;
  for (; slot < usedCount_; ++slot) {
    if (used_[slot].start >= at && used_[slot].start - at >= need) break;
    at = used_[slot].start + used_[slot].size;
  }
  if (at + need > base_ + size_) runError(203);
  std::copy_backward(used_.begin() + slot, used_.begin() + usedCount_, used_.begin() + usedCount_ + 1);
  used_[slot] = Block{at, need};
  ++usedCount_;
  return FarPtr::fromLinear(at);
}

void RuntimeHeap::FreeMem(FarPtr block, std::uint16_t size) {
  const std::uint32_t start = block.linear();
  for (int i = 0; i < usedCount_; ++i) {
    if (used_[i].start == start && used_[i].size == paragraphs(size)) {
      std::copy(used_.begin() + i + 1, used_.begin() + usedCount_, used_.begin() + i);
      --usedCount_;
      return;
    }
  }
  runError(204);
}

std::uint32_t RuntimeHeap::bytesInUse() const {
  std::uint32_t total = 0;
  for (int i = 0; i < usedCount_; ++i) total += used_[i].size;
  return total;
}

void RuntimeHeap::runError(int code) {
  const std::string line = "Runtime error " + std::to_string(code) + " at " + std::string(kErrorAddress) + ".\r\n";
  writeConsoleText(m_, message_, line);
  m_.exitProgram(code);
}

}  // namespace zv::demo
