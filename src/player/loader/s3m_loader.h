#pragma once
// The S3M converter: song header, channel map and start panning, the PCM
// instruments as sample records, the packed patterns with their effects
// turned into the internal codes, and the unsigned 8-bit sample data sent to
// card memory. S3M keeps everything where its pointer lists say, so every
// instrument, pattern and sample is reached by a seek of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "player/loader/song_data.h"

namespace zv::player {

struct ModulePlayer;

// Called by the front end with the header buffer filled and formatCode 2.
// Leaves loadStatus alone, or sets kOutOfMemory (a store would reach the
// TransferBuffer) or kNotRecognised (counts the song representation cannot
// hold) and returns at once. A failed seek or read (kReadFailing) does not
// stop it: what could not be read stays empty.
void convertS3m(ModulePlayer& player);

// --- s3m_cells.cpp

namespace s3m {
// S3M channel -> internal channel.
constexpr std::uint8_t kUnmapped = 0xFF;
using ChannelMap = std::array<std::uint8_t, kMaxChannels>;

// Between the parse and the effect conversion a cell's effect field holds
// the command letter counted from A (0..25), kBeyondZ for the command bytes
// above Z, or fx::kNone for command 0.
constexpr std::uint8_t kBeyondZ = 26;
constexpr std::uint8_t letter(char c) { return static_cast<std::uint8_t>(c - 'A'); }

// The last non-zero parameter seen in each internal channel.
using RememberedParams = std::array<std::uint8_t, kMaxChannels>;
}  // namespace s3m

// Reads one row of packed pattern data from pos (which advances) into the
// row buffer's mapped cells, up to and including its closing 00h. Cells of
// unmapped channels are skipped. A cell whose fields run past the end of the
// data is dropped; then, and when pos is at the end already, the result is
// false (the data hold no more rows).
bool readS3mRow(std::span<const std::uint8_t> data, std::size_t& pos, const s3m::ChannelMap& map, RowBuffer& row);

// Turns the command letter in cell.effect into the internal effect, with the
// channel's remembered parameter (updated first from a non-zero parameter).
void convertS3mEffect(Cell& cell, std::uint8_t& remembered);

// The same for all 32 cells of the row buffer.
void convertS3mRow(RowBuffer& row, s3m::RememberedParams& remembered);

}  // namespace zv::player
