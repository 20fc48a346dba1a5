// The card's DRAM as the PC reaches it: one byte at a time through +107h at
// the address in registers 43h/44h, or in blocks over the latched DMA channel
// as register 41h asks.
#include <algorithm>
#include <span>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"

namespace zv {

namespace {

// Register 41h bits.
constexpr std::uint8_t kDmaStart = 0x01;
constexpr std::uint8_t kDmaFromCard = 0x02;
constexpr std::uint8_t kDmaWideChannel = 0x04;
constexpr std::uint8_t kDmaIrqAtEnd = 0x20;
constexpr std::uint8_t kDmaReadPending = 0x40;  // read: terminal-count interrupt pending
constexpr std::uint8_t kDmaWideData = 0x40;     // write: the values are 16-bit
constexpr std::uint8_t kDmaInvert = 0x80;

constexpr std::uint8_t kMixLatchesOn = 0x08;

// The longest transfer a controller can make: 65,536 words.
constexpr std::size_t kMaxTransfer = 0x20000;

}  // namespace

// The voice engine's worker may be reading card memory: it first mixes
// everything handed to it.
std::span<std::uint8_t> Gf1::dram() {
  if (synth_) synth_->settle();
  return dram_;
}

std::uint32_t Gf1::dramAddress() const { return ((std::uint32_t{dramHigh_} & 0x0F) << 16) | dramLow_; }

std::uint8_t Gf1::dramIn() {
  renderUpTo(m_.now());
  return dram_[dramAddress()];
}

void Gf1::dramOut(std::uint8_t v) {
  renderUpTo(m_.now());  // a voice may be playing the byte
  if (synth_) synth_->settle();
  dram_[dramAddress()] = v;
}

void Gf1::writeDmaControl(std::uint8_t v) {
  dmaControl_ = v;
  dmaRequest_ = v & kDmaStart;
  serviceDma();
}

std::uint8_t Gf1::readDmaControl(bool clear) {
  auto v = static_cast<std::uint8_t>((dmaControl_ & ~kDmaReadPending) | (dmaIrq_ ? kDmaReadPending : 0));
  if (clear && dmaIrq_) {
    dmaIrq_ = false;
    updateIrqLine();
  }
  return v;
}

// Register 42h holds the card address / 16. On a 16-bit channel it is the
// 16-bit address form: bank bits 19-18 as they are, bits 16-0 the word index
// within the bank, so the byte address is bank OR (form bits 16-0) x 2.
std::uint32_t Gf1::dmaCardAddress() const {
  std::uint32_t form = std::uint32_t{dmaAddress_} << 4;
  if (!(dmaControl_ & kDmaWideChannel)) return form;
  return (form & 0xC0000) | ((form & 0x1FFFF) << 1);
}

// Moves the whole transfer at once: the controller hands over every unit up to
// its terminal count. A request whose channel is still masked waits until the
// program opens it (Dma::attach).
void Gf1::serviceDma() {
  const int channel = dmaChannel();
  if (!dmaRequest_ || !running() || !(mix_ & kMixLatchesOn) || channel < 0) return;
  renderUpTo(m_.now());

  const std::uint32_t start = dmaCardAddress();
  const bool wideChannel = dmaControl_ & kDmaWideChannel;
  // DRAM addresses of the transfer's bytes: a 16-bit transfer stays in its bank.
  auto cardByte = [&](std::size_t i) -> std::uint32_t {
    if (wideChannel) return (start & 0xC0000) | ((start + i) & 0x3FFFF);
    return static_cast<std::uint32_t>((start + i) & (kDramSize - 1));
  };
  // The top bit of each value: every byte of 8-bit data, the odd bytes of 16-bit data.
  const bool invert = dmaControl_ & kDmaInvert;
  const bool wideData = dmaControl_ & kDmaWideData;
  auto flip = [&](std::size_t i, std::uint8_t b) -> std::uint8_t {
    if (invert && (!wideData || (i & 1))) b ^= 0x80;
    return b;
  };

  if (dmaBuffer_.size() != kMaxTransfer) dmaBuffer_.resize(kMaxTransfer);
  const std::span<std::uint8_t> buffer(dmaBuffer_);
  Dma::Moved moved;
  if (dmaControl_ & kDmaFromCard) {
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = flip(i, dram_[cardByte(i)]);
    moved = dma_.write(channel, buffer);
  } else {
    moved = dma_.read(channel, buffer);
    if (moved.bytes > 0 && synth_) synth_->settle();
    if (!wideChannel && start + moved.bytes <= kDramSize) {
      // One stretch of DRAM, without a wrap: the bytes go in one pass.
      std::uint8_t* to = dram_.data() + start;
      const std::uint8_t* from = buffer.data();
      if (!invert) {
        std::copy_n(from, moved.bytes, to);
      } else if (!wideData) {
        for (std::size_t i = 0; i < moved.bytes; ++i) to[i] = static_cast<std::uint8_t>(from[i] ^ 0x80);
      } else {
        for (std::size_t i = 0; i < moved.bytes; ++i) to[i] = static_cast<std::uint8_t>(from[i] ^ ((i & 1) ? 0x80 : 0));
      }
    } else {
      for (std::size_t i = 0; i < moved.bytes; ++i) dram_[cardByte(i)] = flip(i, buffer[i]);
    }
  }
  // Nothing moved: the channel is masked or set for the other direction; the
  // request waits for it.
  if (!moved.terminalCount) return;
  dmaRequest_ = false;
  if (dmaControl_ & kDmaIrqAtEnd) {
    dmaIrq_ = true;
    updateIrqLine();
  }
}

}  // namespace zv
