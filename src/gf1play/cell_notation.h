#pragma once
// A pattern cell written as the module's own tracker writes it: the note,
// the instrument (MOD and XM in hex, S3M in decimal), the volume column and
// the effect with its parameter. The loaders turned every source effect into
// one internal code; this turns the code back into the format's letter or
// digit (MOD and XM: 0-9, A-F and the E subcommands, XM's letters beyond F;
// S3M: A-Z), with the parameter as the file would hold it.
#include <cstdint>
#include <string>

#include "player/loader/song_data.h"

namespace gf1play {

struct CellText {
  std::string note;        // 3 columns: "C-4", "C#4"; "===" XM key-off, "^^^" S3M note-off; "..." none
  std::string instrument;  // 2 columns; ".." none
  std::string volume;      // 2 columns, empty for MOD (its set-volume is the effect C); ".." none
  std::string effect;      // 3 columns; "..." none
};

// Whether the format's cells have a volume column (S3M and XM).
bool hasVolumeColumn(std::uint8_t formatCode);
// Columns of one cell as cellText writes it, the fields a space apart.
std::size_t cellWidth(std::uint8_t formatCode);

std::string noteText(std::uint8_t note, std::uint8_t formatCode);
std::string instrumentText(std::uint8_t instrument, std::uint8_t formatCode);
std::string volumeText(std::uint8_t volume, std::uint8_t formatCode);
std::string effectText(std::uint8_t code, std::uint8_t param, std::uint8_t formatCode);

// The whole cell. A MOD cell's volume byte came from its effect C.
CellText cellText(const zv::player::Cell& c, std::uint8_t formatCode);

}  // namespace gf1play
