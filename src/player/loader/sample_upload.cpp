#include "player/loader/sample_upload.h"

#include <algorithm>
#include <array>

#include "platform/machine.h"
#include "platform/memory_map.h"
#include "player/card/gf1_register_access.h"
#include "player/loader/song_data.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

Gf1Registers cardOf(ModulePlayer& player) { return Gf1Registers(player.machine, player.card.cardPort); }

// --- upload by port writes

void flipTopBits(Memory& memory, std::uint32_t count, bool width16) {
  auto bytes = memory.span(memory_map::kTransferBuffer, count);
  for (std::uint32_t i = width16 ? 1 : 0; i < count; i += width16 ? 2 : 1) bytes[i] ^= 0x80;
}

void uploadByPorts(ModulePlayer& player, std::uint32_t cardAddress, std::uint32_t count, bool width16,
                   bool flipSign) {
  Memory& memory = player.machine.memory();
  if (flipSign) flipTopBits(memory, count, width16);
  Gf1Registers card = cardOf(player);
  for (std::uint32_t i = 0; i < count; ++i) {
    card.pokeDram(cardAddress + i, memory.read8(memory_map::kTransferBuffer + i));
  }
}

// --- upload by DMA

// The 8237 ports of one channel.
struct DmaPorts {
  std::uint8_t address, count, page, status, mask, mode, clearFlipFlop;
  std::uint8_t terminalBit;
};

DmaPorts dmaPortsOf(std::uint16_t channel) {
  static constexpr std::array<std::uint8_t, 8> address{0x00, 0x02, 0x04, 0x06, 0xC0, 0xC4, 0xC8, 0xCC};
  static constexpr std::array<std::uint8_t, 8> count{0x01, 0x03, 0x05, 0x07, 0xC2, 0xC6, 0xCA, 0xCE};
  static constexpr std::array<std::uint8_t, 8> page{0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  const bool word = channel >= 4;
  return DmaPorts{address[channel],
                  count[channel],
                  page[channel],
                  static_cast<std::uint8_t>(word ? 0xD0 : 0x08),
                  static_cast<std::uint8_t>(word ? 0xD4 : 0x0A),
                  static_cast<std::uint8_t>(word ? 0xD6 : 0x0B),
                  static_cast<std::uint8_t>(word ? 0xD8 : 0x0C),
                  static_cast<std::uint8_t>(1u << (channel & 3))};
}

// What one transfer is: where the data is, how many units the controller
// moves (the count register holds units - 1) and the card's two DMA
// registers.
struct Transfer {
  std::uint32_t physical;
  std::uint16_t countRegister;
  std::uint16_t cardStart;   // register 42h
  std::uint8_t cardControl;  // register 41h
};

void clearDmaInterrupt(Gf1Registers& card) {
  card.read8(gf1reg::kDmaControl);
  card.readPort(gf1port::kIrqStatus);
}

void programController(Machine& machine, std::uint16_t channel, const DmaPorts& ports, const Transfer& t) {
  const std::uint32_t offset = channel >= 4 ? (t.physical >> 1) : t.physical;
  machine.out8(ports.mask, static_cast<std::uint8_t>(channel | 4));
  machine.out8(ports.clearFlipFlop, 0);
  machine.out8(ports.mode, static_cast<std::uint8_t>((channel & 3) | 0x48));  // single, memory read, increment
  machine.out8(ports.address, static_cast<std::uint8_t>(offset & 0xFF));
  machine.out8(ports.address, static_cast<std::uint8_t>((offset >> 8) & 0xFF));
  machine.out8(ports.count, static_cast<std::uint8_t>(t.countRegister & 0xFF));
  machine.out8(ports.count, static_cast<std::uint8_t>(t.countRegister >> 8));
  machine.out8(ports.page, static_cast<std::uint8_t>((t.physical >> 16) & 0x0F));
  machine.out8(ports.mask, static_cast<std::uint8_t>(channel & 3));
}

bool waitForTerminalCount(Machine& machine, const DmaPorts& ports) {
  for (std::uint32_t i = 0; i < kDmaWaitLimit; ++i) {
    if (machine.in8(ports.status) & ports.terminalBit) return true;
  }
  return false;
}

// One transfer, with interrupts off throughout. A transfer that does not
// end in time is stopped on both sides, so neither the controller nor the
// card moves data later behind the loader's back.
bool runTransfer(ModulePlayer& player, const Transfer& t) {
  Machine& machine = player.machine;
  const std::uint16_t channel = player.card.cardDma;
  const DmaPorts ports = dmaPortsOf(channel);
  Gf1Registers card = cardOf(player);
  InterruptsOff off(machine);
  clearDmaInterrupt(card);
  programController(machine, channel, ports, t);
  card.write16(gf1reg::kDmaStart, t.cardStart);
  card.write8(gf1reg::kDmaControl, t.cardControl);
  const bool done = waitForTerminalCount(machine, ports);
  if (!done) {
    machine.out8(ports.mask, static_cast<std::uint8_t>(channel | 4));
    card.write8(gf1reg::kDmaControl, 0x00);
  }
  clearDmaInterrupt(card);
  return done;
}

std::uint8_t dmaControl(std::uint16_t channel) { return static_cast<std::uint8_t>(channel >= 4 ? 0x25 : 0x21); }

// The card's first DMA transfers after a reset are unreliable; four short
// ones from physical 0 to card address 0 settle it before real data moves.
// They land where the first sample goes, before its data.
bool primeDma(ModulePlayer& player) {
  player.upload.dmaPrimed = 1;
  InterruptsOff off(player.machine);
  for (int i = 0; i < 4; ++i) {
    if (!runTransfer(player, Transfer{0, 1, 0, dmaControl(player.card.cardDma)})) return false;
  }
  return true;
}

// count bytes from the start of the TransferBuffer to cardAddress.
bool sendPart(ModulePlayer& player, std::uint32_t cardAddress, std::uint32_t count, bool width16, bool flipSign) {
  const std::uint16_t channel = player.card.cardDma;
  const bool word = channel >= 4;
  const std::uint32_t units = word ? count / 2 : count;
  const std::uint32_t start = (word ? cardAddress16(cardAddress) : cardAddress) >> 4;
  std::uint8_t control = dmaControl(channel);
  if (width16) control |= 0x40;
  if (flipSign) control |= 0x80;
  return runTransfer(player, Transfer{memory_map::kTransferBuffer, static_cast<std::uint16_t>(units - 1),
                                      static_cast<std::uint16_t>(start), control});
}

// A transfer moves at most 64 KB and must not cross a bank of card memory;
// each further part is first moved to the start of the TransferBuffer, where
// every transfer begins. A 64 KB block goes as two halves, so every part
// starts on an address register 42h holds exactly.
bool uploadByDmaTransfers(ModulePlayer& player, std::uint32_t cardAddress, std::uint32_t count, bool width16,
                          bool flipSign) {
  if (!player.upload.dmaPrimed && !primeDma(player)) return false;
  Memory& memory = player.machine.memory();
  std::uint32_t remaining = (count + 1) & ~1u;
  while (remaining > 0) {
    std::uint32_t part = remaining == 0x10000 ? 0x8000 : remaining;
    part = std::min(part, kCardBankSize - cardAddress % kCardBankSize);
    if (!sendPart(player, cardAddress, part, width16, flipSign)) return false;
    cardAddress += part;
    remaining -= part;
    if (remaining > 0) {
      auto buffer = memory.span(memory_map::kTransferBuffer, part + remaining);
      std::copy(buffer.begin() + part, buffer.end(), buffer.begin());
    }
  }
  return true;
}

// DMA needs a channel the card is latched to and a start address register
// 42h can hold: a multiple of 16, of 32 on the 16-bit channels.
bool dmaUsable(const ModulePlayer& player, std::uint32_t cardAddress) {
  const std::uint16_t channel = player.card.cardDma;
  if (!player.upload.uploadByDma || dmaLatchCode(channel) == 0) return false;
  return cardAddress % (channel >= 4 ? 32u : 16u) == 0;
}

// The load ends as after a failed read: status 6, the stores kept, no
// sealing pass over samples that never arrived.
void abandonDma(ModulePlayer& player) {
  player.upload.dmaFailed = 1;
  if (player.loader.loadStatus == kLoaded) player.loader.loadStatus = kReadFailing;
}

}  // namespace

bool uploadBlock(ModulePlayer& player, std::uint32_t cardAddress, std::uint32_t count, bool width16,
                 bool flipSign) {
  if (player.upload.dmaFailed) return false;
  if (player.card.cardPort == 0 || count == 0 || count > 0x10000 || cardAddress >= kCardMemorySize) return true;
  count = std::min(count, kCardMemorySize - cardAddress);
  if (!dmaUsable(player, cardAddress)) {
    uploadByPorts(player, cardAddress, count, width16, flipSign);
    return true;
  }
  if (uploadByDmaTransfers(player, cardAddress, count, width16, flipSign)) return true;
  abandonDma(player);
  return false;
}

}  // namespace zv::player

namespace zv::player {
namespace {

// The value copied behind the end: the loop start value for a loop the card
// wraps to (8-bit data: either loop mode), else the last value. A loop start
// that lies outside the data counts as no loop, so nothing outside the
// sample is read.
std::uint32_t sealSource(const SampleRecord& sample, std::uint32_t unit) {
  const bool wraps = sample.sampleWidth == kWidth16 ? sample.loopMode == kLoopForward : sample.loopMode != kLoopNone;
  if (wraps && std::uint64_t{sample.loopStart} + unit <= sample.sampleEnd) return sample.loopStart;
  return sample.sampleEnd - unit;
}

void sealSample(Gf1Registers& card, const SampleRecord& sample) {
  const std::uint32_t unit = sample.sampleWidth == kWidth16 ? 2 : 1;
  const std::uint64_t end = std::uint64_t{sample.cardAddress} + sample.sampleEnd;
  if (sample.cardAddress >= kCardMemorySize || end + unit > kCardMemorySize) return;
  const auto dest = static_cast<std::uint32_t>(end);
  for (std::uint32_t k = 0; k < unit; ++k) {
    // An empty sample has no value to repeat: its end holds silence.
    std::uint8_t value = 0;
    if (sample.sampleEnd >= unit) value = card.peekDram(sample.cardAddress + sealSource(sample, unit) + k);
    card.pokeDram(dest + k, value);
  }
}

}  // namespace

void sealSampleEnds(ModulePlayer& player) {
  Gf1Registers card = cardOf(player);
  if (!card.present()) return;
  const Memory& memory = player.machine.memory();
  for (std::uint16_t i = 0; i < player.song.instrumentCount; ++i) {
    const std::uint32_t head = instrumentAddress(player.song, i);
    if (head == 0) continue;
    const std::uint8_t samples = readInstrumentHead(memory, head).sampleCount;
    for (std::uint16_t s = 0; s < samples; ++s) {
      const std::uint32_t at = sampleRecordAddress(memory, player.song, i, s);
      if (at != 0) sealSample(card, readSampleRecord(memory, at));
    }
  }
}

}  // namespace zv::player
