// The effects that set where a channel's note plays from: the sample offset
// (the point in the sample its voice starts at) and the envelope position.
#include <algorithm>

#include "player/engine/effect_families.h"
#include "player/engine/level_meters.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// 09h: the note started on this row begins param x 256 sample values in. An
// offset at or past the sample's end either leaves the voice loaded but
// stopped (MOD, XM) or plays from the start (S3M).
void sampleOffset(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  if (channelMeters(p, call.channel).noteStarted == 0) return;
  std::uint32_t offset = std::uint32_t{applyEffectMemory(p, call)} * 256;
  const std::uint32_t values = c.is16Bit ? c.sampleEnd / 2 : c.sampleEnd;
  if (offset >= values) {
    offset = 0;
    if (p.song.offsetPastEndSilences == 1) c.voiceCommand = kVoiceLoadStopped;
  }
  c.sampleOffset = static_cast<std::uint16_t>(offset);
}

// Moves an envelope to tick t. Past the last point it stops one tick short
// of it. The point count comes from the instrument and is not trusted: only
// the first 12 points exist, and an envelope of fewer than two points stays
// on its first.
void moveEnvelope(ChannelEnvelope& e, std::uint8_t t) {
  const EnvelopeShape& s = e.shape;
  const std::size_t n = std::min<std::size_t>(s.points, kMaxEnvelopePoints);
  if (n < 2) {
    e.pos = s.x[0];
    e.point = 0;
    return;
  }
  const std::uint16_t last = s.x[n - 1];
  if (t >= last) {
    e.pos = static_cast<std::uint16_t>(last - (last != 0 ? 1 : 0));
    e.point = static_cast<std::uint8_t>(n - 2);
    return;
  }
  e.pos = t;
  std::size_t i = n - 1;
  while (i > 0 && s.x[i] > t) --i;
  e.point = static_cast<std::uint8_t>(i);
}

// 26h: both envelopes move, enabled or not.
void setEnvelopePosition(ModulePlayer& p, const EffectCall& call) {
  ChannelState& c = p.channels[call.channel];
  moveEnvelope(c.volEnv, call.param);
  moveEnvelope(c.panEnv, call.param);
}

}  // namespace

void installPositionEffects(EffectTable& rowTick, EffectTable&) {
  rowTick[fx::kSampleOffset] = &sampleOffset;
  rowTick[fx::kSetEnvelopePosition] = &setEnvelopePosition;
}

}  // namespace zv::player
