/*
 * Turns notes into card frequencies and periods back into notes. PlaySample runs the forward path:
 * transposeUp, periodOf, limitPeriod, frequencyOf. noteFromPeriod runs the reverse, pitchOfPeriod
 * then transposeDown, and is the one function here that writes player state; the channel note
 * queries read its result.
 */
#include "player/engine/pitch.h"

#include <algorithm>

#include "player/engine/engine_tables.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr int kSemitones = 12;
// The highest normalised period that periodToSemitone knows.
constexpr std::uint32_t kTopNormalisedPeriod = kPeriodToSemitoneSize - 1;

std::uint8_t clampOctave(int octave) { return static_cast<std::uint8_t>(std::clamp(octave, 0, int{kTopOctave})); }

}  // namespace

// The signed 64-bit argument lets a period below zero clamp to the minimum instead of wrapping to
// a huge value.
std::uint32_t limitPeriod(const SongHeader& song, std::int64_t period) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(period, song.minPeriod, std::max(song.minPeriod, song.maxPeriod)));
}

std::uint32_t periodOf(std::uint32_t periodFactor, unsigned semitone, unsigned fine, unsigned octave) {
  const std::size_t index = std::min<std::size_t>(std::size_t{semitone} * 64 + fine, kPeriodTableSize - 1);
  const std::uint32_t base = (periodFactor * std::uint32_t{periodTable[index]}) / 256;
  // C++ leaves a 32-bit shift by 32 or more undefined, hence the test.
  return octave < 32 ? base >> octave : 0;
}

std::uint16_t frequencyOf(std::uint32_t frequencyConstant, std::uint32_t period) {
  if (period == 0) return 0xFFFF;
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(frequencyConstant / period, 0xFFFF));
}

NotePitch transposeUp(NotePitch note, std::uint8_t relSemitone, std::int8_t relOctave) {
  int s = note.semitone + relSemitone;
  int o = note.octave;
  for (; s >= kSemitones; s -= kSemitones) ++o;
  return {static_cast<std::uint8_t>(s), clampOctave(o + relOctave)};
}

// Semitone 3 less 5 gives -2, which wraps to 10 one octave down. A note whose octave transposeUp
// clamped does not come back unchanged.
NotePitch transposeDown(NotePitch pitch, std::uint8_t relSemitone, std::int8_t relOctave) {
  int s = pitch.semitone - relSemitone;
  int o = pitch.octave;
  for (; s < 0; s += kSemitones) --o;
  for (; s >= kSemitones; s -= kSemitones) ++o;
  return {static_cast<std::uint8_t>(s), clampOctave(o - relOctave)};
}

NotePitch pitchOfPeriod(std::uint32_t period, std::uint32_t periodFactor) {
  // The shift needs 64 bits. Each halving below stands for one octave down from 9: a value three
  // times the table size takes two, giving octave 7.
  std::uint64_t v = (std::uint64_t{period} << 17) / std::max<std::uint32_t>(periodFactor, 1);
  int octave = kTopOctave;
  while (v > kTopNormalisedPeriod) {
    v /= 2;
    if (octave > 0) --octave;
  }
  return {periodToSemitone[static_cast<std::size_t>(v)], static_cast<std::uint8_t>(octave)};
}

void noteFromPeriod(ModulePlayer& player, std::size_t k) {
  ChannelState& c = player.channels[k];
  if (!player.song.linearFrequencies) {
    const NotePitch p = pitchOfPeriod(c.period, c.periodFactor);
    c.pitchSemitone = p.semitone;
    c.pitchOctave = p.octave;
  }
  const NotePitch n = transposeDown({c.pitchSemitone, c.pitchOctave}, c.relSemitone, c.relOctave);
  c.noteSemitone = n.semitone;
  c.noteOctave = n.octave;
}

}  // namespace zv::player
