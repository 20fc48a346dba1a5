#pragma once
// The MOD converter (31 instruments, signatures M.K., M!K!, FLT4, OCTA, nCHN
// and nnCH): the song header and order list from the header block, the
// sample data sent to card memory from behind the patterns, then the
// patterns, read last after a seek back.
#include <array>
#include <cstdint>
#include <span>

#include "player/loader/song_data.h"

namespace zv::player {

struct ModulePlayer;

// Where the order table sits in the header block.
constexpr std::uint32_t kModOrderTable = 952;

// Called by the front end with the header buffer filled, formatCode and
// fileChannelCount (1..32) set; orderTable is the order table's offset in the
// header buffer. Sets kOutOfMemory and returns at once when a store runs out;
// a failed read (kReadFailing) does not stop it: the rest is converted from
// cleared buffers, so what the file lacks becomes silence and empty rows.
void convertMod(ModulePlayer& player, std::uint32_t orderTable);

// One note byte (octave x 16 + semitone) for each Amiga period 0..906: the
// note whose lower boundary is the largest one not above the period.
constexpr std::size_t kPeriodNoteTableSize = 907;
extern const std::array<std::uint8_t, kPeriodNoteTableSize> periodNoteTable;

// The note of a 12-bit cell period; FFh for period 0. Periods beyond the
// table are halved, an octave down each time.
std::uint8_t modPeriodToNote(std::uint16_t period);

// One 4-byte pattern cell into a row-buffer cell.
Cell convertModCell(std::span<const std::uint8_t, 4> bytes, bool speedOnlyF);

}  // namespace zv::player
