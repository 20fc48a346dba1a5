#pragma once
// Starting and stopping playback: installing the player's interrupt handler
// on a timer and taking it out again.
#include <cstdint>

namespace zv::player {

struct ModulePlayer;

// volume -1 lets the player choose the output level by the song's channel
// count; separation scales the start panning; timerSource 1 asks for the
// card's timer.
void StartMusic(ModulePlayer& player, std::int8_t volume, std::int8_t separation, std::uint8_t timerSource);
// Restores the interrupt vector and the timer and silences the voices.
void StopMusic(ModulePlayer& player);

}  // namespace zv::player
