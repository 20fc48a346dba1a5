#pragma once
// The row tick's note step for one channel: key-off, the choice of
// instrument and sample, copying their data into the channel, the note start
// and the volume byte's set-volume.
#include <cstddef>
#include <cstdint>

namespace zv::player {

struct ModulePlayer;

void rowNoteStep(ModulePlayer& player, std::size_t k);

// The waveform number the instrument's auto-vibrato type selects (types
// above 3 select the sine).
std::uint8_t autoVibWaveform(std::uint8_t autoVibType);

// The keymap holds the 96 notes C-0..B-7; a note above them (reachable only
// from a slid period) uses B-7's entry.
constexpr std::size_t kKeymapNotes = 96;

}  // namespace zv::player
