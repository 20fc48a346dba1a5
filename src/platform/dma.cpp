#include "platform/dma.h"

#include <algorithm>
#include <mutex>

namespace zv {

namespace {

// Page register port of each channel (the PC/AT's odd wiring).
constexpr std::array<std::uint16_t, Dma::kChannels> kPagePort = {0x87, 0x83, 0x81, 0x82,
                                                                 0x8F, 0x8B, 0x89, 0x8A};

// Controller registers by their index 0..15 (port r on the first controller,
// C0h + 2r on the second).
enum Reg : int {
  kStatusCommand = 8,  // read: status, write: command
  kRequest = 9,
  kSingleMask = 10,
  kMode = 11,
  kClearFlipFlop = 12,
  kMasterClear = 13,  // read: temporary register
  kClearMasks = 14,
  kAllMasks = 15,
};

constexpr std::uint8_t kModeAutoInit = 0x10;
constexpr std::uint8_t kModeDecrement = 0x20;

int pageChannel(std::uint16_t port) {
  for (int c = 0; c < Dma::kChannels; ++c) {
    if (kPagePort[c] == port) return c;
  }
  return -1;
}

}  // namespace

Dma::Dma(Machine& machine) : m_(machine) {
  PortBus& bus = m_.portBus();
  bus.map(
      0x00, 0x0F, [this](std::uint16_t p) { return readController(0, p); },
      [this](std::uint16_t p, std::uint8_t v) { writeController(0, p, v); });
  // The second controller sits on even ports only (its address lines are shifted by one).
  bus.map(
      0xC0, 0xDF,
      [this](std::uint16_t p) -> std::uint8_t {
        return (p & 1) ? 0xFF : readController(1, (p - 0xC0) >> 1);
      },
      [this](std::uint16_t p, std::uint8_t v) {
        if (!(p & 1)) writeController(1, (p - 0xC0) >> 1, v);
      });
  bus.map(
      0x81, 0x8F, [this](std::uint16_t p) { return readPage(p); },
      [this](std::uint16_t p, std::uint8_t v) { writePage(p, v); });
}

Dma::~Dma() {
  PortBus& bus = m_.portBus();
  bus.unmap(0x00, 0x0F);
  bus.unmap(0xC0, 0xDF);
  bus.unmap(0x81, 0x8F);
}

// --- programming side

void Dma::writeController(int c, int reg, std::uint8_t v) {
  Controller& k = ctl_[c];
  const int first = c * 4;
  if (reg < 8) {
    Channel& ch = ch_[first + reg / 2];
    const bool isCount = reg & 1;
    std::uint16_t& base = isCount ? ch.baseCount : ch.baseAddress;
    if (k.flipFlopHigh) {
      base = static_cast<std::uint16_t>((base & 0x00FF) | (v << 8));
    } else {
      base = static_cast<std::uint16_t>((base & 0xFF00) | v);
    }
    k.flipFlopHigh = !k.flipFlopHigh;
    // Writing a base register writes the current register with it.
    (isCount ? ch.count : ch.address) = base;
    return;
  }
  switch (reg) {
    case kStatusCommand:  // command: controller enable, priorities: nothing to model
    case kRequest:        // software requests: no device is driven by them here
      return;
    case kSingleMask:
      setMask(first + (v & 3), v & 0x04);
      return;
    case kMode:
      ch_[first + (v & 3)].mode = v;
      return;
    case kClearFlipFlop:
      k.flipFlopHigh = false;
      return;
    case kMasterClear:
      k.flipFlopHigh = false;
      k.status = 0;
      k.temporary = 0;
      for (int i = 0; i < 4; ++i) ch_[first + i].masked = true;
      return;
    case kClearMasks:
      for (int i = 0; i < 4; ++i) setMask(first + i, false);
      return;
    case kAllMasks:
      for (int i = 0; i < 4; ++i) setMask(first + i, (v >> i) & 1);
      return;
    default:
      return;
  }
}

std::uint8_t Dma::readController(int c, int reg) {
  Controller& k = ctl_[c];
  if (reg < 8) {
    const Channel& ch = ch_[c * 4 + reg / 2];
    std::uint16_t cur = (reg & 1) ? ch.count : ch.address;
    std::uint8_t v = static_cast<std::uint8_t>(k.flipFlopHigh ? cur >> 8 : cur);
    k.flipFlopHigh = !k.flipFlopHigh;
    return v;
  }
  switch (reg) {
    case kStatusCommand: {
      // Reading the status clears the terminal-count bits it shows.
      std::uint8_t v = k.status;
      k.status = 0;
      return v;
    }
    case kMasterClear:
      return k.temporary;
    default:
      return 0xFF;
  }
}

void Dma::writePage(std::uint16_t port, std::uint8_t v) {
  int c = pageChannel(port);
  if (c >= 0) {
    ch_[c].page = v;
  } else {
    pagePorts_[port & 0x0F] = v;
  }
}

std::uint8_t Dma::readPage(std::uint16_t port) const {
  int c = pageChannel(port);
  return c >= 0 ? ch_[c].page : pagePorts_[port & 0x0F];
}

void Dma::setMask(int channel, bool masked) {
  const bool opened = ch_[channel].masked && !masked;
  ch_[channel].masked = masked;
  if (opened && waiting_[channel]) waiting_[channel]();
}

void Dma::attach(int channel, std::function<void()> onUnmask) {
  if (channel < 0 || channel >= kChannels) return;
  std::lock_guard lock(m_.deviceLock());
  waiting_[channel] = std::move(onUnmask);
}

void Dma::detach(int channel) { attach(channel, {}); }

// --- transfer side

Dma::Transfer Dma::transferOf(int channel) const {
  return static_cast<Transfer>((ch_[channel].mode >> 2) & 3);
}

std::uint32_t Dma::unitAddress(int channel) const {
  const Channel& ch = ch_[channel];
  if (isWord(channel)) {
    // Word channels: the address counts words inside the 128 KB block that
    // the page's upper seven bits select; it wraps inside that block.
    return (std::uint32_t{ch.page & 0xFEu} << 16) + (std::uint32_t{ch.address} << 1);
  }
  return (std::uint32_t{ch.page} << 16) + ch.address;
}

std::uint32_t Dma::physicalAddress(int channel) const { return unitAddress(channel); }

bool Dma::terminalCount(int channel) const {
  return ctl_[channel >> 2].status & (1u << (channel & 3));
}

bool Dma::step(int channel) {
  Channel& ch = ch_[channel];
  ch.address = static_cast<std::uint16_t>(ch.mode & kModeDecrement ? ch.address - 1 : ch.address + 1);
  // The count runs down through 0 to FFFFh: that last step is the terminal count.
  if (ch.count-- != 0) return true;
  Controller& k = controllerOf(channel);
  k.status = static_cast<std::uint8_t>(k.status | (1u << (channel & 3)));
  if (ch.mode & kModeAutoInit) {
    ch.address = ch.baseAddress;
    ch.count = ch.baseCount;
  } else {
    ch.masked = true;
  }
  return false;
}

Dma::Moved Dma::read(int channel, std::span<std::uint8_t> out) {
  if (channel < 0 || channel >= kChannels) return {};
  std::lock_guard lock(m_.deviceLock());
  if (ch_[channel].masked || transferOf(channel) != Transfer::FromMemory) return {};
  const Memory& mem = m_.memory();
  const std::size_t unit = isWord(channel) ? 2 : 1;
  std::size_t done = 0;
  while (done + unit <= out.size()) {
    std::uint32_t a = unitAddress(channel);
    Channel& ch = ch_[channel];
    if (!(ch.mode & kModeDecrement)) {
      // A stretch of rising addresses that stays in memory, does not wrap
      // and ends before the terminal count moves in one copy; the step
      // that reaches the count is taken alone, below.
      const std::size_t units =
          std::min({(out.size() - done) / unit, std::size_t{0x10000} - ch.address, std::size_t{ch.count}});
      if (units > 1 && a + units * unit <= Memory::kSize) {
        mem.copyOut(a, out.data() + done, static_cast<std::uint32_t>(units * unit));
        ch.address = static_cast<std::uint16_t>(ch.address + units);
        ch.count = static_cast<std::uint16_t>(ch.count - units);
        done += units * unit;
        continue;
      }
    }
    for (std::size_t i = 0; i < unit; ++i) {
      std::uint32_t b = a + static_cast<std::uint32_t>(i);
      out[done + i] = b < Memory::kSize ? mem.read8(b) : 0xFF;
    }
    done += unit;
    if (!step(channel)) return {done, true};
  }
  return {done, false};
}

Dma::Moved Dma::write(int channel, std::span<const std::uint8_t> in) {
  if (channel < 0 || channel >= kChannels) return {};
  std::lock_guard lock(m_.deviceLock());
  if (ch_[channel].masked || transferOf(channel) != Transfer::ToMemory) return {};
  Memory& mem = m_.memory();
  const std::size_t unit = isWord(channel) ? 2 : 1;
  std::size_t done = 0;
  while (done + unit <= in.size()) {
    std::uint32_t a = unitAddress(channel);
    for (std::size_t i = 0; i < unit; ++i) {
      std::uint32_t b = a + static_cast<std::uint32_t>(i);
      if (b < Memory::kSize) mem.write8(b, in[done + i]);
    }
    done += unit;
    if (!step(channel)) return {done, true};
  }
  return {done, false};
}

}  // namespace zv
