#pragma once
// Pitch arithmetic: periods from semitone, fine step and octave, the card's
// frequency value of a period, transposing by a sample's relative note and
// back, and the note a period stands for.
#include <cstddef>
#include <cstdint>

namespace zv::player {

struct ModulePlayer;
struct SongHeader;

struct NotePitch {
  std::uint8_t semitone = 0;  // 0..11
  std::uint8_t octave = 0;    // 0..9
};

constexpr std::uint8_t kTopOctave = 9;

// floor(periodFactor x periodTable[s x 64 + f] / 256) >> o, the product in
// 32-bit unsigned arithmetic. A semitone and fine step beyond the octave read
// its last entry; a shift by 32 or more gives 0.
std::uint32_t periodOf(std::uint32_t periodFactor, unsigned semitone, unsigned fine, unsigned octave);

// frequencyConstant / period. The card's register holds 16 bits: a quotient
// beyond FFFFh, and the value of a period 0, is FFFFh (the highest step).
std::uint16_t frequencyOf(std::uint32_t frequencyConstant, std::uint32_t period);

// A period kept inside the song's limits, minPeriod..maxPeriod (a maximum
// below the minimum counts as the minimum).
std::uint32_t limitPeriod(const SongHeader& song, std::int64_t period);

// Note -> pitch by the sample's relative note, and back. The octave is kept
// to 0..9. The semitone wraps by whole octaves, so a corrupt semitone above
// 11 still lands inside the octave.
NotePitch transposeUp(NotePitch note, std::uint8_t relSemitone, std::int8_t relOctave);
NotePitch transposeDown(NotePitch pitch, std::uint8_t relSemitone, std::int8_t relOctave);

// The semitone and octave of a period for a sample's period factor. A period
// that needs more than nine halvings stays at octave 0.
NotePitch pitchOfPeriod(std::uint32_t period, std::uint32_t periodFactor);

// Channel k: pitchSemitone and pitchOctave from period (Amiga frequencies
// only), then noteSemitone and noteOctave by the inverse transposition.
void noteFromPeriod(ModulePlayer& player, std::size_t k);

}  // namespace zv::player
