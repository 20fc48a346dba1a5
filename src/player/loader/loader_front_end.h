#pragma once
// The one way into module loading: opens the module file, positions on the
// module's first byte, reads the header block, recognises the format and
// hands over to its converter, then cleans up by the status. Also the
// release of a loaded song.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "player/loader/loader_state.h"

namespace zv::player {

struct ModulePlayer;

enum class ModuleFormat : std::uint8_t { Unknown, Mod, S3m, Xm };

struct Recognised {
  ModuleFormat format = ModuleFormat::Unknown;
  std::uint16_t modChannels = 0;  // MOD only
  // Not recognised, but a MOD form named this count above 32.
  std::uint16_t tooManyModChannels = 0;
};

// The signatures in the module's first bytes (up to 1084, fewer when the
// file is shorter), tested in a fixed order: the MOD forms at 1080 first,
// then "SCRM" at 44, then "Extended Module:" at 0; a signature the bytes do
// not reach is not there. A MOD form whose channel count the row buffer
// cannot hold (0, or more than 32) is not taken as a MOD signature, and the
// tests go on.
Recognised recogniseModule(std::span<const std::uint8_t> header);

// Loads the module that starts at byte offset baseHigh x 65536 + baseLow of
// the named file (at most 255 characters are used). dmaFlag 1 asks for DMA
// uploads, which need a configured DMA channel. Returns the load status.
// Stores still held by an earlier load are released first.
std::uint8_t Load(ModulePlayer& player, std::string_view name, std::uint16_t baseHigh, std::uint16_t baseLow,
                  std::uint8_t dmaFlag);
// The same without instruments and sample data: the instruments of the
// earlier load (their store, table and card memory) stay in place and serve
// the new patterns; only the earlier pattern store is replaced.
std::uint16_t LoadPatternsOnly(ModulePlayer& player, std::string_view name, std::uint16_t baseHigh,
                               std::uint16_t baseLow, std::uint8_t dmaFlag);
// Stops playback, then releases both stores. The header's references into
// them are cleared with the handles, so nothing points into freed memory and
// a second call releases nothing.
void FreeSong(ModulePlayer& player);

}  // namespace zv::player
