// XM pattern cells into row-buffer cells: note, instrument and volume bytes,
// and the effect table from XM's effect letters to the internal codes.
#include <algorithm>

#include "player/loader/xm_loader.h"

namespace zv::player {
namespace {

// XM effect types: 0..9, then the letters A (10) to Z (35).
enum XmEffect : std::uint8_t {
  kXmArpeggio = 0x0,
  kXmPortaUp = 0x1,
  kXmPortaDown = 0x2,
  kXmTonePorta = 0x3,
  kXmVibrato = 0x4,
  kXmTonePortaVolSlide = 0x5,
  kXmVibratoVolSlide = 0x6,
  kXmTremolo = 0x7,
  kXmSetPanning = 0x8,
  kXmSampleOffset = 0x9,
  kXmVolumeSlide = 10,      // A
  kXmPositionJump = 11,     // B
  kXmSetVolume = 12,        // C
  kXmPatternBreak = 13,     // D
  kXmExtended = 14,         // E
  kXmSpeedTempo = 15,       // F
  kXmGlobalVolume = 16,     // G
  kXmGlobalVolSlide = 17,   // H
  kXmKeyOff = 20,           // K
  kXmEnvelopePosition = 21, // L
  kXmPanningSlide = 25,     // P
  kXmMultiRetrigger = 27,   // R
  kXmTremor = 29,           // T
  kXmExtraFinePorta = 33,   // X
};

// Effects taken over with their parameter as it stands. Types not listed
// here, nor handled below, become no effect: I, J, M, N, O, Q, S, U, V, W,
// Y, Z and anything above Z.
struct DirectEffect {
  std::uint8_t type, code;
};
constexpr DirectEffect kDirect[] = {
    {kXmArpeggio, fx::kArpeggio},
    {kXmPortaUp, fx::kPortaUp},
    {kXmPortaDown, fx::kPortaDown},
    {kXmTonePorta, fx::kTonePorta},
    {kXmVibrato, fx::kVibrato},
    {kXmTonePortaVolSlide, fx::kTonePortaVolSlide},
    {kXmVibratoVolSlide, fx::kVibratoVolSlide},
    {kXmTremolo, fx::kTremolo},
    {kXmSetPanning, fx::kSetPanning},  // 0..255 as the file has it
    {kXmSampleOffset, fx::kSampleOffset},
    {kXmVolumeSlide, fx::kVolumeSlide},
    {kXmPositionJump, fx::kPositionJump},
    {kXmGlobalVolume, fx::kSetGlobalVolume},
    {kXmGlobalVolSlide, fx::kGlobalVolumeSlide},
    {kXmEnvelopePosition, fx::kSetEnvelopePosition},
    {kXmPanningSlide, fx::kPanningSlide},
    {kXmMultiRetrigger, fx::kMultiRetrigger},
    {kXmTremor, fx::kTremor},
};

constexpr std::uint8_t kMaxVolume = 0x40;

void setEffect(Cell& cell, std::uint8_t code, std::uint8_t param) {
  cell.effect = code;
  cell.param = param;
}

void dropEffect(Cell& cell) { setEffect(cell, fx::kNone, 0); }

std::uint8_t decodeNote(std::uint8_t n) {
  constexpr std::uint8_t kXmKeyOffNote = 97;
  if (n == kXmKeyOffNote) return kKeyOff;
  if (n == 0 || n > kXmKeyOffNote) return kNoNote;  // 98 and up name no note
  return static_cast<std::uint8_t>(((n - 1) / 12) << 4 | (n - 1) % 12);
}

}  // namespace

void convertXmEffect(Cell& cell, bool typeStored, std::uint8_t type, bool paramStored, std::uint8_t param,
                     bool speedOnlyF) {
  if (!typeStored && !paramStored) return dropEffect(cell);
  // A parameter stored without a type is an arpeggio with that parameter.
  if (!typeStored) type = kXmArpeggio;
  if (!paramStored) param = 0;
  // Type 0 with parameter 00 is how an unpacked cell (and many packed ones)
  // says "no effect": as an arpeggio it would play the channel's last
  // arpeggio frequencies, or frequency 0 (silence), instead of its own note.
  if (type == kXmArpeggio && param == 0) return dropEffect(cell);
  const auto x = static_cast<std::uint8_t>(param >> 4);
  const auto y = static_cast<std::uint8_t>(param & 0x0F);

  for (const DirectEffect& d : kDirect) {
    if (d.type == type) return setEffect(cell, d.code, param);
  }
  switch (type) {
    case kXmSetVolume: {
      const std::uint8_t volume = std::min(param, kMaxVolume);
      if (cell.volume == kNoVolume) {
        cell.volume = volume;
        return dropEffect(cell);
      }
      return setEffect(cell, fx::kSetVolume, volume);
    }
    case kXmPatternBreak:  // the row number is written in decimal digits
      return setEffect(cell, fx::kPatternBreak, static_cast<std::uint8_t>(x * 10 + y));
    case kXmExtended:  // E0y..EFy are the codes 10h..1Fh
      return setEffect(cell, static_cast<std::uint8_t>(fx::kExtended0 + x), y);
    case kXmSpeedTempo:
      if (!speedOnlyF && param >= 0x20) return setEffect(cell, fx::kSetBpm, param);
      return setEffect(cell, fx::kSetSpeed, param);
    case kXmKeyOff:
      cell.note = kKeyOff;
      return dropEffect(cell);
    case kXmExtraFinePorta:  // only X1y and X2y exist
      if (x == 1) return setEffect(cell, fx::kExtraFinePortaUp, y);
      if (x == 2) return setEffect(cell, fx::kExtraFinePortaDown, y);
      return dropEffect(cell);
    default:
      return dropEffect(cell);
  }
}

Cell decodeXmCell(std::span<const std::uint8_t> data, std::size_t& pos, bool speedOnlyF) {
  constexpr std::uint8_t kPackedFlag = 0x80;
  constexpr std::uint8_t kNoteBit = 0x01, kInstrumentBit = 0x02, kVolumeBit = 0x04, kTypeBit = 0x08,
                         kParamBit = 0x10;
  auto next = [&](bool& stored) -> std::uint8_t {
    stored = pos < data.size();
    return stored ? data[pos++] : 0;
  };

  std::uint8_t fields = kNoteBit | kInstrumentBit | kVolumeBit | kTypeBit | kParamBit;
  if (pos < data.size() && (data[pos] & kPackedFlag)) {
    fields = data[pos++];
  } else if (pos >= data.size()) {
    fields = 0;
  }
  bool noteStored = false, instrumentStored = false, volumeStored = false, typeStored = false, paramStored = false;
  std::uint8_t note = 0, instrument = 0, volume = 0, type = 0, param = 0;
  if (fields & kNoteBit) note = next(noteStored);
  if (fields & kInstrumentBit) instrument = next(instrumentStored);
  if (fields & kVolumeBit) volume = next(volumeStored);
  if (fields & kTypeBit) type = next(typeStored);
  if (fields & kParamBit) param = next(paramStored);

  Cell cell;
  if (noteStored) cell.note = decodeNote(note);
  if (instrumentStored) cell.instrument = static_cast<std::uint8_t>(instrument - 1);  // 0 gives FFh: none
  // Volume-column bytes 10h..50h are set-volume 0..40h, the commands follow.
  if (volumeStored) cell.volume = static_cast<std::uint8_t>(volume - 0x10);
  convertXmEffect(cell, typeStored, type, paramStored, param, speedOnlyF);
  return cell;
}

}  // namespace zv::player
