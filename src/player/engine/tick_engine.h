#pragma once
// The tick engine: the timer interrupt handler that turns interrupts into
// ticks, runs the song one tick at a time, moves through patterns and the
// order list and, on the fourth and fifth interrupt after a tick, hands the
// results to the card; and the row fetch.
#include <cstdint>

namespace zv {
struct Regs;
}

namespace zv::player {

struct ModulePlayer;
struct PlayerState;

// On the PC timer every 55th interrupt goes on to the BIOS's handler, which
// keeps its clock at about 18.2 calls a second.
constexpr std::uint16_t kChainInterval = 55;

// The handler StartMusic installs on interrupt 08h or on the card's IRQ
// vector. It runs with interrupts disabled and ends the interrupt itself,
// or hands it on to the handler it replaced.
void tickInterrupt(ModulePlayer& player, Regs& regs);

// Reads row fetchRow of the pattern at order currentOrder into the row
// buffer's first channelCount cells; rowCounter and currentRow become
// fetchRow. Never reads outside the order list or the PatternStore.
void readRow(ModulePlayer& player);

// Forgets the flow requests the row tick would act on: a pattern break
// (pending or held) and its row, and the song-wide pattern loop's jump,
// count and start row. A start and a new position begin without them.
void clearFlowRequests(PlayerState& state);

// The pattern at an order index; an index beyond the 256-entry list reads
// the first entry.
std::uint8_t orderPattern(const ModulePlayer& player, std::uint16_t order);

}  // namespace zv::player
