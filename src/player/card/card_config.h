#pragma once
// Where the card sits: the settings named by the ULTRASND environment
// variable (base port, DMA channel, IRQ), the tables that turn an IRQ or DMA
// number into the card's latch codes, and the two mixer input switches.
#include <array>
#include <cstdint>
#include <string_view>

namespace zv {
class Machine;
}

namespace zv::player {

struct ModulePlayer;

struct CardConfig {
  std::uint16_t cardPort = 0x220;  // 0 = no card: nothing is ever sent to the card
  std::uint16_t cardIrq = 0;       // 0 = none: playback runs from the PC timer
  std::uint16_t cardDma = 0;       // 0 = none: samples go to the card by port writes
  std::uint8_t mixLineInBit = 1;   // mix control bit 0: 1 = line input off
  std::uint8_t mixMicBit = 0;      // mix control bit 2: 4 = microphone on
};

// The mix control bits of the two input switches, as every write of the mix
// control register carries them.
constexpr std::uint8_t mixInputBits(const CardConfig& card) {
  return static_cast<std::uint8_t>(card.mixLineInBit | card.mixMicBit);
}

// Base ports selected by the second character of the value, '1'..'6'.
inline constexpr std::array<std::uint16_t, 6> portTable{0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
// The card's latch codes: IRQ 2, 5, 3, 7, 11, 12, 15 are 1..7; DMA 1, 3, 5, 6, 7
// are 1..5; every other line or channel has code 0 (not connected).
inline constexpr std::array<std::uint8_t, 16> irqLatchTable{0, 0, 1, 3, 0, 2, 0, 4, 0, 0, 0, 5, 6, 0, 0, 7};
inline constexpr std::array<std::uint8_t, 8> dmaLatchTable{0, 1, 0, 2, 0, 3, 4, 5};

// Latch codes for any stored number: a line or channel beyond the tables has
// code 0, never a neighbouring entry.
constexpr std::uint8_t irqLatchCode(std::uint16_t irq) { return irq < irqLatchTable.size() ? irqLatchTable[irq] : 0; }
constexpr std::uint8_t dmaLatchCode(std::uint16_t dma) { return dma < dmaLatchTable.size() ? dmaLatchTable[dma] : 0; }

// The value of an environment variable as the player keeps it: at most 12
// characters and a terminating zero.
using EnvValue = std::array<char, 13>;
constexpr std::size_t kEnvValueChars = 12;

// Looks name up (exact, case-sensitive) in the program's environment block,
// reached through the program segment prefix (DOS INT 21h AH=62h). Not found:
// the empty string. Returns whether the value was longer than 12 characters
// and was cut.
bool FindEnvValue(Machine& machine, std::string_view name, EnvValue& value);

// The readers return 0 for a missing or empty variable and for any field they
// cannot read for certain: a missing field, a field that is not one or two
// digits (or cut by the 12-character limit), a port character outside '1'..'6',
// and an IRQ or DMA number that the card cannot latch (code 0 in the tables).
// 0 makes the player fall back to what needs no card setting (PC timer, port
// writes) or, for the port, leave the card alone.
std::uint16_t UltrasndPort(ModulePlayer& player);
std::uint8_t UltrasndDma(ModulePlayer& player);
std::uint8_t UltrasndIrq(ModulePlayer& player);

void SetCardPort(ModulePlayer& player, std::uint16_t port);
void SetCardDma(ModulePlayer& player, std::uint8_t channel);
void SetCardIrq(ModulePlayer& player, std::uint8_t line);
void SetLineIn(ModulePlayer& player, std::uint8_t on);
void SetMicIn(ModulePlayer& player, std::uint8_t on);

}  // namespace zv::player
