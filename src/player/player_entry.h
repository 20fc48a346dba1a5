#pragma once
// The player's entry points for the foreground, all named through this one
// header: the ones the demo calls (card settings, load, start, stop, free),
// the control and playback entry points, and the song and sample queries.
//
// Each entry point lives with the part whose state it works on. The card
// settings are the card's (card/card_config.h), the load and free the
// loader's (loader/loader_front_end.h); start, stop, the control setters and
// the playback queries act on the running engine, under its rules for the
// interrupt, and are the engine's (engine/player_start.h,
// engine/player_control.h). What is defined here reads only the loaded song,
// the header and the records the loader left in memory, and means the same
// whether or not the song plays.
//
// Getters have no side effects; an invalid instrument or sample index gives
// 0 for a number and, for a record reference, the address of a single zero
// byte (an empty name).
#include <array>
#include <cstdint>

#include "player/card/card_config.h"
#include "player/engine/player_control.h"
#include "player/engine/player_start.h"
#include "player/loader/loader_front_end.h"
#include "player/loader/song_data.h"

namespace zv::player {

struct ModulePlayer;

// --- song information
const std::array<char, kSongNameSize>& GetSongName(const ModulePlayer& player);
std::uint8_t GetFormat(const ModulePlayer& player);
std::uint16_t GetSongLength(const ModulePlayer& player);
std::uint16_t GetPatternsReferenced(const ModulePlayer& player);
std::uint16_t GetInstrumentCount(const ModulePlayer& player);
std::uint16_t GetFileChannelCount(const ModulePlayer& player);
std::uint16_t GetChannelCount(const ModulePlayer& player);
std::uint16_t GetRestartPosition(const ModulePlayer& player);
std::uint32_t GetPatternStoreSize(const ModulePlayer& player);
std::uint32_t GetInstrumentStoreSize(const ModulePlayer& player);
std::uint32_t GetCardMemoryUsed(const ModulePlayer& player);
std::uint32_t GetModuleSize(const ModulePlayer& player);
// After a load refused as not recognised: the channel count of a MOD
// signature that names more channels than the player holds; otherwise 0.
std::uint16_t GetRefusedModChannels(const ModulePlayer& player);
// The file's channels the load gave no channel of the song, by cause.
SkippedChannels GetSkippedChannels(const ModulePlayer& player);

// --- instruments and samples: linear addresses of the records in the
// InstrumentStore
std::uint32_t GetInstrument(const ModulePlayer& player, std::uint16_t instrument);
std::uint8_t GetSampleCount(const ModulePlayer& player, std::uint16_t instrument);
std::uint32_t GetSample(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint32_t GetSampleLength(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint16_t GetSampleRate(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint8_t GetSampleVolume(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint8_t GetSamplePan(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint8_t GetSampleLoopMode(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint32_t GetSampleLoopStart(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint32_t GetSampleEnd(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint8_t GetSampleWidth(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);
std::uint8_t GetSampleMuted(const ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample);

}  // namespace zv::player
