#pragma once
// The player's control and inspection entry points beyond start and stop:
// pause, tempo and volume overrides, the song position, panning and muting,
// a sample played on a voice outside the song, and the playback queries.
// They work on the engine's state and the card's voices, so they are the
// engine's; player/player_entry.h names them with the rest of the entry
// points, and holds the queries that read only the loaded song.
// They run in the foreground while the interrupt plays; which of them keep
// the interrupt out, and why: docs/architecture.md, "The player's interrupt
// and the foreground".
//
// Out-of-range arguments touch nothing outside the player's tables: a
// channel or voice at or above 32 is ignored by the setters and gives 0 from
// the getters; an order outside the song is ignored by SetPosition and has 0
// rows; an invalid instrument or sample changes and plays nothing.
#include <cstdint>

namespace zv::player {

struct ModulePlayer;

// --- control
std::uint8_t TogglePause(ModulePlayer& player);  // the new state: 1 paused
void SetPanEffects(ModulePlayer& player, std::uint8_t on);
void SetSpeedZeroEnds(ModulePlayer& player, std::uint8_t on);
void SetSpeedOnlyF(ModulePlayer& player, std::uint8_t on);
void SetPeriodLimits(ModulePlayer& player, std::uint8_t amiga);
void SetPosition(ModulePlayer& player, std::uint16_t order);  // FFFFh: the current order again
void SetGlobalVolume(ModulePlayer& player, std::uint16_t volume);
void SetMasterVolume(ModulePlayer& player, std::uint16_t volume);
void ResetGlobalVolume(ModulePlayer& player);
void SetSpeed(ModulePlayer& player, std::uint8_t speed);
void SetBpm(ModulePlayer& player, std::uint8_t bpm);
void RestoreTempo(ModulePlayer& player);
void SetSeparation(ModulePlayer& player, std::int8_t separation);
void SetChannelPan(ModulePlayer& player, std::uint16_t channel, std::uint8_t pan);
void SetChannelMute(ModulePlayer& player, std::uint16_t channel, std::uint8_t mute);
void SetSampleMuted(ModulePlayer& player, std::uint16_t instrument, std::uint16_t sample, std::uint8_t muted);
void PlaySample(ModulePlayer& player, std::uint16_t voice, std::uint16_t instrument, std::uint16_t sample,
                std::uint8_t semitone, std::uint8_t octave);
void StopVoice(ModulePlayer& player, std::uint16_t voice);

// --- playback position and tempo
std::uint8_t GetRow(const ModulePlayer& player);
std::uint16_t GetPatternRows(const ModulePlayer& player, std::uint16_t order);
std::uint16_t GetOrder(const ModulePlayer& player);
std::uint8_t GetPattern(const ModulePlayer& player);  // before the first row: orderList[0]
std::uint16_t GetGlobalVolume(const ModulePlayer& player);
std::uint16_t GetMasterVolume(const ModulePlayer& player);
std::uint16_t GetSpeed(const ModulePlayer& player);
std::uint16_t GetBpm(const ModulePlayer& player);
std::uint16_t GetPlayTime(const ModulePlayer& player);
std::uint32_t GetInterruptCount(const ModulePlayer& player);
std::uint8_t GetLoopCount(const ModulePlayer& player);

// --- channel state
std::uint8_t GetChannelNote(const ModulePlayer& player, std::uint16_t channel);
std::uint8_t GetChannelOctave(const ModulePlayer& player, std::uint16_t channel);
std::uint16_t GetChannelVolume(const ModulePlayer& player, std::uint16_t channel);
std::uint8_t GetChannelEffect(const ModulePlayer& player, std::uint16_t channel);
std::uint8_t GetChannelParam(const ModulePlayer& player, std::uint16_t channel);
std::uint16_t GetChannelInstrument(const ModulePlayer& player, std::uint16_t channel);
std::uint16_t GetChannelSample(const ModulePlayer& player, std::uint16_t channel);
std::uint8_t GetChannelLevel(const ModulePlayer& player, std::uint16_t channel);
std::uint8_t GetChannelNoteStarted(const ModulePlayer& player, std::uint16_t channel);
std::uint16_t GetChannelPan(const ModulePlayer& player, std::uint16_t channel);
std::uint8_t GetChannelMuted(const ModulePlayer& player, std::uint16_t channel);

}  // namespace zv::player
