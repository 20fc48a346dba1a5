#pragma once
// The XM converter: song header, packed patterns, instruments with their
// envelopes and sample records, and the delta-coded sample data sent to card
// memory. It reads the file strictly forwards after one seek to the
// patterns, and works in the TransferBuffer throughout.
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/loader/song_data.h"

namespace zv::player {

struct ModulePlayer;

// Called by the front end with the header buffer filled. Leaves loadStatus
// alone, or sets kXmTooOld, kOutOfMemory or kNotRecognised (a file that
// breaks the format's limits) and returns at once. After a failed read
// (kReadFailing) it stops as well: the file has nothing more to give, and
// the stores keep what was converted before.
void convertXm(ModulePlayer& player);

// Decodes one pattern cell from data at pos, which advances past it. A
// flag byte (bit 7) names the fields that follow; otherwise the cell is five
// bytes. Fields beyond the end of data count as not stored.
Cell decodeXmCell(std::span<const std::uint8_t> data, std::size_t& pos, bool speedOnlyF);

// The internal effect for an XM effect; typeStored/paramStored say which of
// the two the file holds. May set the cell's note (K: key-off) or volume (C).
void convertXmEffect(Cell& cell, bool typeStored, std::uint8_t type, bool paramStored, std::uint8_t param,
                     bool speedOnlyF);

}  // namespace zv::player
