#pragma once
// The per-tick voice update of one channel (fadeout, auto-vibrato, the
// volume and panning envelopes, panning, final volume and pitch) and the two
// passes that take the results to the card a few interrupts later.
#include <cstddef>
#include <cstdint>

#include "player/engine/channel_state.h"

namespace zv::player {

struct ModulePlayer;

void voiceUpdate(ModulePlayer& player, std::size_t k);
// Fourth interrupt after a tick: voices about to be reloaded fade to silence.
void voiceStopPass(ModulePlayer& player);
// Fifth interrupt: voices are reloaded and started, volumes and frequencies sent.
void voiceOutputPass(ModulePlayer& player);

// One tick of an envelope that is on. The point arrays hold 12 entries: a
// point count above 12 counts as 12, a count of 0 as a single point, and
// every point index (current, loop, sustain) is kept below the count, so the
// step never reads outside them.
void envelopeStep(ChannelEnvelope& envelope, bool keyOff);

constexpr std::uint8_t kEnvelopeOn = 0x01;
constexpr std::uint8_t kEnvelopeSustain = 0x02;
constexpr std::uint8_t kEnvelopeLoop = 0x04;
constexpr std::uint16_t kTopFinalVolume = 256;

}  // namespace zv::player
