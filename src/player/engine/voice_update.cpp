/*
 * Works out, once per tick, how loud each channel sounds, where it sits and how high it plays.
 * voiceUpdate runs the steps in order: the fadeout, auto-vibrato and envelopes leave values in the
 * ChannelState that panning, final volume and pitch then read. Only a changed pan goes to the card
 * at once; volume and frequency wait in the channel for voiceOutputPass. Pitch follows one of two
 * paths, by period or by linear position, chosen by the song.
 */
#include "player/engine/voice_update.h"

#include <algorithm>
#include <cstdlib>

#include "player/card/gf1_register_access.h"
#include "player/engine/engine_tables.h"
#include "player/engine/pitch.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// The envelope value that leaves the channel's pan unmoved.
constexpr int kPanCentreValue = 32;

// After key off, a channel without a volume envelope is cut at once; with one, fadeoutVolume drops
// by fadeoutRate each tick and finalVolume scales by it.
void fadeout(ChannelState& c) {
  if (c.keyOff != 1) return;
  if (!(c.volEnv.shape.flags & kEnvelopeOn)) {
    c.volume = c.baseVolume = 0;
    return;
  }
  if (c.fadeoutVolume < c.fadeoutRate) {
    // Clearing keyOff ends the fade, and finalVolume then skips the fadeout factor, so the volumes
    // must become 0 here to keep the channel silent.
    c.keyOff = 0;
    c.fadeoutVolume = 0;
    c.volume = c.baseVolume = 0;
    return;
  }
  c.fadeoutVolume = static_cast<std::uint16_t>(c.fadeoutVolume - c.fadeoutRate);
}

void autoVibrato(ChannelState& c) {
  c.autoVibDelta = 0;
  if (c.autoVibDepth == 0) return;
  c.autoVibPhase = static_cast<std::uint8_t>(c.autoVibPhase + c.autoVibRate);
  std::int32_t d = static_cast<std::int16_t>(waveformValue(c.autoVibTable, c.autoVibPhase) * c.autoVibDepth);
  // The sweep brings the depth in gradually: with autoVibSweep 4, positions 1, 2 and 3 give 1/4,
  // 2/4 and 3/4 of it, and the fourth tick gives all. Key off freezes the position, and so the
  // fraction.
  if (c.autoVibSweep != 0 && c.autoVibSweepPos != kSweepDone) {
    bool full = false;
    if (c.keyOff != 1) {
      ++c.autoVibSweepPos;
      full = c.autoVibSweepPos >= c.autoVibSweep;
      if (full) c.autoVibSweepPos = kSweepDone;
    }
    if (!full) d = d * c.autoVibSweepPos / c.autoVibSweep;
  }
  c.autoVibDelta = d >> 8;
}

void envelopes(ChannelState& c) {
  if (c.volEnv.shape.flags & kEnvelopeOn) envelopeStep(c.volEnv, c.keyOff == 1);
  if (c.panEnv.shape.flags & kEnvelopeOn) envelopeStep(c.panEnv, c.keyOff == 1);
}

void panning(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  if (p.song.panningEnabled != 1) return;
  c.prevFinalPan = c.finalPan;
  if (!c.hasEnvelopes || !(c.panEnv.shape.flags & kEnvelopeOn)) {
    c.finalPan = c.pan;
  } else {
    // room is the distance to the nearer edge, so the envelope swings less near the sides. Pan 192
    // has room 64; envelope value 48 shifts it by (16 * 64) >> 5 = 32, to 224.
    const int room = 128 - std::abs(c.pan - 128);
    const int shifted = c.pan + (((c.panEnv.value - kPanCentreValue) * room) >> 5);
    c.finalPan = static_cast<std::uint8_t>(std::clamp(shifted, 0, 255));
  }
  if (c.finalPan != c.prevFinalPan) {
    Gf1Registers(p.machine, p.card.cardPort).voiceWrite8(static_cast<std::uint8_t>(k), gf1reg::kPan, c.finalPan >> 4);
  }
}

void finalVolume(ModulePlayer& p, ChannelState& c) {
  // Kept because the output pass ramps the card from the previous volume to the new one.
  c.prevFinalVolume = c.finalVolume;
  // Full scale is 64 * 4 * 64 * 64 = 2^20, which divided by 4096 gives 256. The fadeout factor can
  // raise that to 2^35, hence 64 bits.
  std::uint64_t x = std::uint64_t{c.volume} * 4 * p.state.masterVolume * p.state.globalVolume;
  if (c.volEnv.shape.flags & kEnvelopeOn) {
    if (c.keyOff != 0) x = x * c.fadeoutVolume / 32768;
    x = x * c.volEnv.value / 64;
  }
  // A volume beyond 64 (a sample's default volume is not checked) must not
  // index past the top of scaledVolume.
  c.finalVolume = static_cast<std::uint16_t>(std::min<std::uint64_t>(x / 4096, kTopFinalVolume));
}

void amigaPitch(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  const std::int64_t q = std::int64_t{c.period} + c.periodDelta + c.autoVibDelta;
  const std::uint16_t f = frequencyOf(p.state.frequencyConstant, limitPeriod(p.song, q));
  if (c.vibratoActive != 0) {
    c.vibratoFrequency = f;
    return;
  }
  c.frequency = f;
  // The slide is kept in the period but auto-vibrato is not, or its swing would add up tick after
  // tick.
  c.period = limitPeriod(p.song, std::int64_t{c.period} + c.periodDelta);
  noteFromPeriod(p, k);
  if (c.portaActive == 1 && c.glissando != 0) {
    c.frequency = frequencyOf(p.state.frequencyConstant, periodOf(c.periodFactor, c.pitchSemitone, 0, c.pitchOctave));
  }
}

struct LinearPitch {
  unsigned fine, semitone, octave;
};
// There are 64 fine steps to a semitone and 768 to an octave: 3000 splits into octave 3, semitone
// 10, fine 56. x must not be negative, so callers clamp it at 0.
LinearPitch splitLinear(std::int64_t x) {
  return {static_cast<unsigned>(x % 64), static_cast<unsigned>((x / 64) % 12), static_cast<unsigned>(x / 768)};
}

void linearPitch(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  const std::int64_t position = (std::int64_t{c.pitchOctave} * 12 + c.pitchSemitone) * 64 + c.pitchFine;
  // Deltas are in period direction, where larger means lower, so they are subtracted. x has the
  // slide alone and is what gets stored; y adds auto-vibrato and is what sounds.
  const LinearPitch x = splitLinear(std::max<std::int64_t>(position - c.periodDelta, 0));
  const std::int64_t vibrated = (std::int64_t{x.octave} * 12 + x.semitone) * 64 + x.fine - c.autoVibDelta;
  LinearPitch y = splitLinear(std::max<std::int64_t>(vibrated, 0));
  if (c.vibratoActive == 0) {
    c.pitchFine = static_cast<std::uint8_t>(x.fine);
    c.pitchSemitone = static_cast<std::uint8_t>(x.semitone);
    c.pitchOctave = static_cast<std::uint8_t>(std::min(x.octave, 255u));
  }
  // Glissando sounds whole semitones, while the stored pitchFine still takes the slide's small
  // steps.
  if (c.portaActive != 0 && c.glissando != 0) y.fine = 0;
  c.period = periodOf(c.periodFactor, y.semitone, y.fine, y.octave);
  const std::uint16_t f = frequencyOf(p.state.frequencyConstant, c.period);
  if (c.vibratoActive == 0) {
    noteFromPeriod(p, k);
    c.frequency = f;
  } else {
    c.vibratoFrequency = f;
  }
}

void pitch(ModulePlayer& p, std::size_t k) {
  const ChannelState& c = p.channels[k];
  // With nothing moving the pitch, the frequency already in the channel stands.
  if (c.vibratoActive == 0 && c.periodDelta == 0 && c.autoVibDelta == 0) return;
  if (p.song.linearFrequencies) {
    linearPitch(p, k);
  } else {
    amigaPitch(p, k);
  }
}

}  // namespace

void envelopeStep(ChannelEnvelope& e, bool keyOff) {
  const EnvelopeShape& s = e.shape;
  const std::uint8_t count = static_cast<std::uint8_t>(std::clamp<int>(s.points, 1, kMaxEnvelopePoints));
  const auto inside = [count](std::uint8_t i) { return std::min<std::uint8_t>(i, count - 1); };
  std::uint8_t p = inside(e.point);
  e.point = p;
  // The loop is taken before the sustain test, so a sustain point at the loop start holds in the
  // same tick.
  if ((s.flags & kEnvelopeLoop) && p == s.loopEnd) {
    p = e.point = inside(s.loopStart);
    e.pos = s.x[p];
  }
  if (!keyOff && (s.flags & kEnvelopeSustain) && p == s.sustain) {
    e.value = s.y[p];
    return;
  }
  ++e.pos;
  if (p + 1 < count && e.pos == s.x[p + 1]) e.point = ++p;
  if (p + 1 >= count) {
    // Undoes the step so that pos stays put while the last point's value is held.
    --e.pos;
    e.value = s.y[p];
    return;
  }
  const int w = s.x[p + 1] - s.x[p];
  int v = s.y[p];
  // Straight line between points: from (0, 64) to (10, 32), position 5 gives 64 - 32 * 5 / 10 =
  // 48. Two points at the same x would divide by zero, so the first one's value is used.
  if (w != 0) v += (s.y[p + 1] - s.y[p]) * (e.pos - s.x[p]) / w;
  e.value = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

void voiceUpdate(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  fadeout(c);
  if (c.hasEnvelopes == 1) {
    autoVibrato(c);
    envelopes(c);
  }
  panning(p, k);
  finalVolume(p, c);
  pitch(p, k);
}

}  // namespace zv::player
