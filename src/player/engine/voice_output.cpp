// The card output: on the fourth interrupt after a tick the voices that will
// be reloaded ramp down to silence while they still play; on the fifth they
// are stopped, given their new addresses, ramped to the new volume and
// started, and every voice gets its volume and frequency.
#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/engine/level_meters.h"
#include "player/engine/voice_update.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

bool reloads(const ChannelState& c) {
  return c.voiceCommand == kVoiceLoadStopped || c.voiceCommand == kVoiceLoadAndStart;
}

void reloadVoice(Gf1Registers& card, const ChannelState& c) {
  card.write8(gf1reg::kVoiceControl, gf1value::kStop);
  card.delay(Gf1Registers::kShortDelay);
  card.writeVoiceAddress(gf1reg::kCurrentHigh, c.voiceStart + c.sampleOffset);
  card.delay(Gf1Registers::kShortDelay);
  card.writeVoiceAddress(gf1reg::kLoopEndHigh, c.voiceEnd);
  card.writeVoiceAddress(gf1reg::kLoopStartHigh, c.voiceLoop);
  card.write8(gf1reg::kVoiceControl, gf1value::kStop);
}

// The volume the card is sent: 0 for a masked channel and for one whose
// instrument or sample does not exist or is muted.
bool audible(ModulePlayer& p, std::size_t k, const ChannelState& c) {
  if (!(p.state.channelMask >> k & 1u)) return false;
  const Memory& memory = p.machine.memory();
  const std::uint32_t head = instrumentAddress(p.song, c.instrument);
  if (head == 0) return false;
  // Only the fields that place the sample, read alone: this runs for every
  // channel on every tick.
  InstrumentRecord h;
  h.hasEnvelopes = memory.read8(head + head_field::kHasEnvelopes);
  h.sampleCount = memory.read8(head + head_field::kSampleCount);
  const std::uint32_t sample = sampleRecordAddress(head, h, c.sample);
  return sample != 0 && memory.read8(sample + sample_field::kMuted) == 0;
}

void sendVolume(ModulePlayer& p, Gf1Registers& card, std::size_t k, ChannelState& c) {
  std::uint16_t v = std::min(c.finalVolume, kTopFinalVolume);
  if (!audible(p, k, c)) {
    v = 0;
    c.level = 0;  // the meter's steps due only lower it: they can come after
  }
  const auto& scaled = p.state.scaledVolume;
  const std::uint16_t now = scaled[v];
  const std::uint16_t old = scaled[std::min(c.prevFinalVolume, kTopFinalVolume)];
  card.write8(gf1reg::kRampControl, gf1value::kStop);
  if ((now >> 8) == (old >> 8)) {
    card.write16(gf1reg::kCurrentVolume, now);
    return;
  }
  card.write16(gf1reg::kRampStart, std::min(now, old));
  card.write16(gf1reg::kRampEnd, std::max(now, old));
  card.write8(gf1reg::kRampControl, old < now ? gf1value::kRampUp : gf1value::kRampDown);
}

void sendFrequency(Gf1Registers& card, ChannelState& c) {
  std::uint16_t f = c.frequency;
  bool write = true;
  if (c.vibratoActive != 0) {
    f = c.vibratoFrequency;
  } else if (c.arpActive != 0) {
    f = c.arpFrequency[c.arpStep % c.arpFrequency.size()];
  } else {
    write = c.prevVibratoActive != 0 || c.prevArpActive == 1 || c.frequency != c.prevFrequency;
  }
  if (write) {
    card.write16(gf1reg::kFrequency, f);
    c.lastFrequency = f;
  }
  c.prevFrequency = c.frequency;
}

void outputVoice(ModulePlayer& p, Gf1Registers& card, std::size_t k) {
  ChannelState& c = p.channels[k];
  card.selectVoice(static_cast<std::uint8_t>(k));
  if (reloads(c)) {
    reloadVoice(card, c);
  } else if (c.sampleOffset != 0) {
    card.writeVoiceAddress(gf1reg::kCurrentHigh, c.voiceStart + c.sampleOffset);
    card.delay(Gf1Registers::kShortDelay);
  }
  if (c.volume != c.tickStartVolume) {
    catchUpChannel(p, k);
    c.level = static_cast<std::uint8_t>(c.volume);
  }
  sendVolume(p, card, k, c);
  sendFrequency(card, c);
}

}  // namespace

void voiceStopPass(ModulePlayer& p) {
  Gf1Registers card(p.machine, p.card.cardPort);
  for (std::size_t k = 0; k < usedChannels(p); ++k) {
    ChannelState& c = p.channels[k];
    if (!reloads(c) && c.sampleOffset == 0) continue;
    card.selectVoice(static_cast<std::uint8_t>(k));
    const std::uint16_t old = std::min(c.prevFinalVolume, kTopFinalVolume);
    c.prevFinalVolume = 0;
    c.tickStartVolume = 0;
    card.write8(gf1reg::kRampControl, gf1value::kStop);
    card.write16(gf1reg::kRampStart, p.state.scaledVolume[0]);
    card.write16(gf1reg::kRampEnd, p.state.scaledVolume[old]);
    card.write8(gf1reg::kRampControl, gf1value::kRampDown);
  }
}

void voiceOutputPass(ModulePlayer& p) {
  Gf1Registers card(p.machine, p.card.cardPort);
  const std::size_t channels = usedChannels(p);
  for (std::size_t k = 0; k < channels; ++k) outputVoice(p, card, k);
  for (std::size_t k = 0; k < channels; ++k) {
    ChannelState& c = p.channels[k];
    card.selectVoice(static_cast<std::uint8_t>(k));
    if (c.voiceCommand == kVoiceLoadAndStart) {
      card.write8(gf1reg::kVoiceControl, voiceStartControl(c.loopMode, c.is16Bit != 0));
      card.delay(Gf1Registers::kShortDelay);
    }
    c.voiceCommand = kVoiceKeep;
    c.sampleOffset = 0;
  }
}

}  // namespace zv::player
