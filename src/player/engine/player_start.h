#pragma once
// Starting and stopping playback: installing the player's interrupt handler
// on a timer and taking it out again, and the tick arithmetic of the tempo.
#include <cstdint>

namespace zv::player {

struct ModulePlayer;

// volume -1 lets the player choose the output level by the song's channel
// count, otherwise -16..50 (48 leaves the card's volume curve as it is);
// separation scales the start panning; timerSource 0 asks for the PC timer,
// anything else for the card's timer. Without a song (channelCount 0) it
// does nothing; while playing it stops first and starts the song afresh.
void StartMusic(ModulePlayer& player, std::int8_t volume, std::int8_t separation, std::uint8_t timerSource);
// Restores the interrupt vector and the timer and silences the voices;
// harmless when nothing is installed.
void StopMusic(ModulePlayer& player);

// The start panning of a channel from its defaultPan code: an explicit code
// (20h + n) gives n x 17 and goes to the card as it is; left, centre and
// right (0, 1, 2) are spread by separation around the centre.
struct StartPan {
  std::uint8_t pan;   // the channel's pan, 0..255
  std::uint8_t card;  // for the voice's pan register (its low four bits count)
};
StartPan startPan(std::uint8_t code, std::int8_t separation);

// Ticks per second from bpm by the song's tempo mode, and the tick step for
// the interrupt rate: stores tickStep.
void computeTickStep(ModulePlayer& player, std::uint16_t bpm);
// The two steps by themselves.
std::uint32_t ticksPerSecond(std::uint16_t bpm, std::uint8_t tempoMode);
std::uint32_t tickStepFor(std::uint32_t ticksPerSecond, std::uint16_t interruptRate);

}  // namespace zv::player
