// MOD pattern cells into row-buffer cells: periods to notes, instrument
// numbers, and the effect table from MOD's effect digits to the internal
// codes.
#include <algorithm>

#include "player/loader/mod_loader.h"

namespace zv::player {
namespace {

// Lower period boundary of each note from C-3 (30h) to B-6 (6Bh). Below the
// last one every period is note 70h.
constexpr std::array<std::uint16_t, 48> kNoteBoundaries{
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 3
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 4
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 5
    107, 101, 95,  90,  85,  80,  75,  71,  67,  63,  60,  56,   // octave 6
};
constexpr std::uint8_t kFirstNote = 0x30;
constexpr std::uint8_t kHighestNote = 0x70;

constexpr std::uint8_t noteOfBoundary(std::size_t k) {
  return static_cast<std::uint8_t>(kFirstNote + (k / 12) * 16 + k % 12);
}

constexpr std::array<std::uint8_t, kPeriodNoteTableSize> buildPeriodNotes() {
  std::array<std::uint8_t, kPeriodNoteTableSize> t{};
  for (std::size_t period = 0; period < t.size(); ++period) {
    t[period] = kHighestNote;
    // Boundaries fall with rising notes: the first one not above the period wins.
    for (std::size_t k = 0; k < kNoteBoundaries.size(); ++k) {
      if (kNoteBoundaries[k] <= period) {
        t[period] = noteOfBoundary(k);
        break;
      }
    }
  }
  return t;
}

// MOD effect digits.
enum ModEffect : std::uint8_t {
  kModArpeggio = 0x0,
  kModTonePortaVolSlide = 0x5,
  kModVibratoVolSlide = 0x6,
  kModSetPanning = 0x8,
  kModSetVolume = 0xC,
  kModPatternBreak = 0xD,
  kModExtended = 0xE,
  kModSpeedTempo = 0xF,
};

constexpr std::uint8_t kExtendedPanning = 0x8;    // E8y
constexpr std::uint8_t kExtendedNoteDelay = 0xD;  // EDy
// The row's instrument volume acts at once when a note delay carries this bit.
constexpr std::uint8_t kNoteDelayImmediate = 0x80;
constexpr std::uint8_t kMaxVolume = 0x40;
// 8xy: 00h..80h spans the whole panning range; A4h is an old tracker's
// "surround", taken as the centre (40h); anything else above 80h is dropped.
constexpr std::uint8_t kPanningFullRight = 0x80;
constexpr std::uint8_t kPanningSurround = 0xA4;

void setEffect(Cell& cell, std::uint8_t code, std::uint8_t param) {
  cell.effect = code;
  cell.param = param;
}

void convertEffect(Cell& cell, std::uint8_t type, std::uint8_t param, bool speedOnlyF) {
  const auto x = static_cast<std::uint8_t>(param >> 4);
  const auto y = static_cast<std::uint8_t>(param & 0x0F);
  if (type == kModArpeggio && param == 0) return setEffect(cell, fx::kNone, 0);
  switch (type) {
    case kModExtended:
      if (x == kExtendedPanning) return setEffect(cell, fx::kSetPanning, static_cast<std::uint8_t>(y * 17));
      if (x == kExtendedNoteDelay)
        return setEffect(cell, fx::kNoteDelay, static_cast<std::uint8_t>(y | kNoteDelayImmediate));
      return setEffect(cell, static_cast<std::uint8_t>(fx::kExtended0 + x), y);
    case kModTonePortaVolSlide:  // 500 is a plain tone portamento
      return setEffect(cell, param ? fx::kTonePortaVolSlide : fx::kTonePorta, param);
    case kModVibratoVolSlide:  // 600 is a plain vibrato
      return setEffect(cell, param ? fx::kVibratoVolSlide : fx::kVibrato, param);
    case kModSetVolume:  // goes to the cell's volume byte
      cell.volume = std::min(param, kMaxVolume);
      return setEffect(cell, fx::kNone, 0);
    case kModPatternBreak:  // the row number is written in decimal digits
      return setEffect(cell, fx::kPatternBreak, static_cast<std::uint8_t>(x * 10 + y));
    case kModSetPanning: {
      const std::uint8_t pan = param == kPanningSurround ? 0x40 : param;
      if (pan > kPanningFullRight) return setEffect(cell, fx::kNone, 0);
      return setEffect(cell, fx::kSetPanning, static_cast<std::uint8_t>(pan * 510 / 256));
    }
    case kModSpeedTempo:
      return setEffect(cell, !speedOnlyF && param >= 0x20 ? fx::kSetBpm : fx::kSetSpeed, param);
    default:  // 0xy (xy not 0), 1..4, 7, 9, A, B: the same numbers inside
      return setEffect(cell, type, param);
  }
}

}  // namespace

const std::array<std::uint8_t, kPeriodNoteTableSize> periodNoteTable = buildPeriodNotes();

std::uint8_t modPeriodToNote(std::uint16_t period) {
  if (period == 0) return kNoNote;
  int octavesDown = 0;
  while (period >= kPeriodNoteTableSize) {
    period /= 2;
    ++octavesDown;
  }
  // A 12-bit period is halved at most three times and ends at 453 or more
  // (notes 30h..3Bh), so the octave never goes below 0.
  return static_cast<std::uint8_t>(periodNoteTable[period] - 0x10 * octavesDown);
}

Cell convertModCell(std::span<const std::uint8_t, 4> b, bool speedOnlyF) {
  Cell cell;
  cell.note = modPeriodToNote(static_cast<std::uint16_t>((b[0] & 0x0F) << 8 | b[1]));
  // Instrument 0 is none: minus 1 wraps it to FFh.
  cell.instrument = static_cast<std::uint8_t>((b[0] & 0xF0) + (b[2] >> 4) - 1);
  convertEffect(cell, b[2] & 0x0F, b[3], speedOnlyF);
  return cell;
}

}  // namespace zv::player
