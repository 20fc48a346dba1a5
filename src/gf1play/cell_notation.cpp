#include "gf1play/cell_notation.h"

#include <cstdio>
#include <span>

namespace gf1play {
namespace {

namespace zp = zv::player;
namespace fx = zv::player::fx;

constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr char kHex[] = "0123456789ABCDEF";

// How an effect's parameter is written after its letter.
enum class Param : std::uint8_t {
  Byte,        // the two hex digits as they are
  Subcommand,  // a fixed first digit, then the parameter's low nibble (E1y, S3y, X2y)
  Decimal,     // a row number: its two decimal digits (D and C take them so)
  Panning,     // 8xy / Xxy: 00h..80h, which the load stretched to 0..255
  S3mPanning,  // S8y when the load's y x 17 fits, else Xxy
  FineUp,      // DxF: the parameter is x
};

struct Written {
  std::uint8_t code;
  char letter;
  Param param;
  char subcommand = 0;
};

// The internal codes back to MOD's digits. The load sent E8y to 8xy and Cxy
// into the volume byte; 500 and 600 became plain 3 and 4.
constexpr Written kMod[] = {
    {fx::kArpeggio, '0', Param::Byte},
    {fx::kPortaUp, '1', Param::Byte},
    {fx::kPortaDown, '2', Param::Byte},
    {fx::kTonePorta, '3', Param::Byte},
    {fx::kVibrato, '4', Param::Byte},
    {fx::kTonePortaVolSlide, '5', Param::Byte},
    {fx::kVibratoVolSlide, '6', Param::Byte},
    {fx::kTremolo, '7', Param::Byte},
    {fx::kSetPanning, '8', Param::Panning},
    {fx::kSampleOffset, '9', Param::Byte},
    {fx::kVolumeSlide, 'A', Param::Byte},
    {fx::kPositionJump, 'B', Param::Byte},
    {fx::kPatternBreak, 'D', Param::Decimal},
    {fx::kSetBpm, 'F', Param::Byte},
    {fx::kSetSpeed, 'F', Param::Byte},
    {fx::kExtended0, 'E', Param::Subcommand, '0'},
    {fx::kFinePortaUp, 'E', Param::Subcommand, '1'},
    {fx::kFinePortaDown, 'E', Param::Subcommand, '2'},
    {fx::kGlissando, 'E', Param::Subcommand, '3'},
    {fx::kVibratoWaveform, 'E', Param::Subcommand, '4'},
    {fx::kSetFinetune, 'E', Param::Subcommand, '5'},
    {fx::kPatternLoop, 'E', Param::Subcommand, '6'},
    {fx::kTremoloWaveform, 'E', Param::Subcommand, '7'},
    {fx::kMultiRetrigger, 'E', Param::Subcommand, '9'},
    {fx::kFineVolumeUp, 'E', Param::Subcommand, 'A'},
    {fx::kFineVolumeDown, 'E', Param::Subcommand, 'B'},
    {fx::kNoteCut, 'E', Param::Subcommand, 'C'},
    {fx::kNoteDelay, 'E', Param::Subcommand, 'D'},  // the load's bit 7 left out
    {fx::kPatternDelay, 'E', Param::Subcommand, 'E'},
    {fx::kExtendedF, 'E', Param::Subcommand, 'F'},
};

// The internal codes back to XM's effects. P and R stand for E8y and E9y
// too, which mean the same.
constexpr Written kXm[] = {
    {fx::kArpeggio, '0', Param::Byte},
    {fx::kPortaUp, '1', Param::Byte},
    {fx::kPortaDown, '2', Param::Byte},
    {fx::kTonePorta, '3', Param::Byte},
    {fx::kVibrato, '4', Param::Byte},
    {fx::kTonePortaVolSlide, '5', Param::Byte},
    {fx::kVibratoVolSlide, '6', Param::Byte},
    {fx::kTremolo, '7', Param::Byte},
    {fx::kSetPanning, '8', Param::Byte},
    {fx::kSampleOffset, '9', Param::Byte},
    {fx::kVolumeSlide, 'A', Param::Byte},
    {fx::kPositionJump, 'B', Param::Byte},
    {fx::kSetVolume, 'C', Param::Byte},
    {fx::kPatternBreak, 'D', Param::Decimal},
    {fx::kSetBpm, 'F', Param::Byte},
    {fx::kSetSpeed, 'F', Param::Byte},
    {fx::kExtended0, 'E', Param::Subcommand, '0'},
    {fx::kFinePortaUp, 'E', Param::Subcommand, '1'},
    {fx::kFinePortaDown, 'E', Param::Subcommand, '2'},
    {fx::kGlissando, 'E', Param::Subcommand, '3'},
    {fx::kVibratoWaveform, 'E', Param::Subcommand, '4'},
    {fx::kSetFinetune, 'E', Param::Subcommand, '5'},
    {fx::kPatternLoop, 'E', Param::Subcommand, '6'},
    {fx::kTremoloWaveform, 'E', Param::Subcommand, '7'},
    {fx::kPanningSlide, 'P', Param::Byte},
    {fx::kMultiRetrigger, 'R', Param::Byte},
    {fx::kFineVolumeUp, 'E', Param::Subcommand, 'A'},
    {fx::kFineVolumeDown, 'E', Param::Subcommand, 'B'},
    {fx::kNoteCut, 'E', Param::Subcommand, 'C'},
    {fx::kNoteDelay, 'E', Param::Subcommand, 'D'},
    {fx::kPatternDelay, 'E', Param::Subcommand, 'E'},
    {fx::kExtendedF, 'E', Param::Subcommand, 'F'},
    {fx::kTremor, 'T', Param::Byte},
    {fx::kExtraFinePortaUp, 'X', Param::Subcommand, '1'},
    {fx::kExtraFinePortaDown, 'X', Param::Subcommand, '2'},
    {fx::kSetGlobalVolume, 'G', Param::Byte},
    {fx::kGlobalVolumeSlide, 'H', Param::Byte},
    {fx::kSetEnvelopePosition, 'L', Param::Byte},
};

// The internal codes back to S3M's letters. D, E and F come back in the
// form the load read them in (a fine slide as DxF, DFy, EFy, FFy; an extra
// fine one as EEy, FEy).
constexpr Written kS3m[] = {
    {fx::kArpeggio, 'J', Param::Byte},
    {fx::kPortaUp, 'F', Param::Byte},
    {fx::kPortaDown, 'E', Param::Byte},
    {fx::kTonePorta, 'G', Param::Byte},
    {fx::kVibrato, 'H', Param::Byte},
    {fx::kTonePortaVolSlide, 'L', Param::Byte},
    {fx::kVibratoVolSlide, 'K', Param::Byte},
    {fx::kTremolo, 'R', Param::Byte},
    {fx::kSetPanning, 'X', Param::S3mPanning},
    {fx::kSampleOffset, 'O', Param::Byte},
    {fx::kVolumeSlide, 'D', Param::Byte},  // D0y or Dx0 as the load kept it
    {fx::kPositionJump, 'B', Param::Byte},
    {fx::kPatternBreak, 'C', Param::Decimal},
    {fx::kSetBpm, 'T', Param::Byte},
    {fx::kSetSpeed, 'A', Param::Byte},
    {fx::kExtended0, 'S', Param::Subcommand, '0'},
    {fx::kFinePortaUp, 'F', Param::Subcommand, 'F'},
    {fx::kFinePortaDown, 'E', Param::Subcommand, 'F'},
    {fx::kGlissando, 'S', Param::Subcommand, '1'},
    {fx::kVibratoWaveform, 'S', Param::Subcommand, '3'},
    {fx::kSetFinetune, 'S', Param::Subcommand, '2'},
    {fx::kPatternLoop, 'S', Param::Subcommand, 'B'},  // the load's bit 7 left out
    {fx::kTremoloWaveform, 'S', Param::Subcommand, '4'},
    {fx::kMultiRetrigger, 'Q', Param::Byte},
    {fx::kFineVolumeUp, 'D', Param::FineUp},
    {fx::kFineVolumeDown, 'D', Param::Subcommand, 'F'},
    {fx::kNoteCut, 'S', Param::Subcommand, 'C'},
    {fx::kNoteDelay, 'S', Param::Subcommand, 'D'},
    {fx::kPatternDelay, 'S', Param::Subcommand, 'E'},
    {fx::kExtendedF, 'S', Param::Subcommand, 'F'},
    {fx::kTremor, 'I', Param::Byte},
    {fx::kExtraFinePortaUp, 'F', Param::Subcommand, 'E'},
    {fx::kExtraFinePortaDown, 'E', Param::Subcommand, 'E'},
    {fx::kSetGlobalVolume, 'V', Param::Byte},
    {fx::kFineVibrato, 'U', Param::Byte},
};

std::span<const Written> tableFor(std::uint8_t formatCode) {
  switch (formatCode) {
    case zp::kFormatMod:
      return kMod;
    case zp::kFormatS3m:
      return kS3m;
    default:
      return kXm;
  }
}

std::string hexByte(std::uint8_t v) { return {kHex[v >> 4], kHex[v & 0x0F]}; }

// The smallest 8xy parameter (00h..80h) that the load's x 510 / 256 sends to p.
std::uint8_t panningParameter(std::uint8_t p) { return static_cast<std::uint8_t>((p * 256 + 509) / 510); }

std::string parameterText(const Written& w, std::uint8_t p) {
  const char y = kHex[p & 0x0F];
  switch (w.param) {
    case Param::Byte:
      return hexByte(p);
    case Param::Subcommand:
      return {w.subcommand, y};
    case Param::Decimal:
      return p < 100 ? std::string{static_cast<char>('0' + p / 10), static_cast<char>('0' + p % 10)} : hexByte(p);
    case Param::Panning:
    case Param::S3mPanning:
      return hexByte(panningParameter(p));
    case Param::FineUp:
      return {kHex[p & 0x0F], 'F'};
  }
  return hexByte(p);
}

}  // namespace

bool hasVolumeColumn(std::uint8_t formatCode) { return formatCode != zp::kFormatMod; }

std::size_t cellWidth(std::uint8_t formatCode) { return hasVolumeColumn(formatCode) ? 13 : 10; }

std::string noteText(std::uint8_t note, std::uint8_t formatCode) {
  if (note == zp::kNoNote) return "...";
  if (note == zp::kKeyOff) return formatCode == zp::kFormatS3m ? "^^^" : "===";
  const unsigned semitone = note & 0x0F;
  const unsigned octave = note >> 4;
  if (semitone >= 12 || octave > 9) return "???";
  return std::string(kNoteNames[semitone]) + static_cast<char>('0' + octave);
}

std::string instrumentText(std::uint8_t instrument, std::uint8_t formatCode) {
  if (instrument == zp::kNoInstrument) return "..";
  const unsigned number = instrument + 1u;
  char text[8];
  std::snprintf(text, sizeof text, formatCode == zp::kFormatS3m && number < 100 ? "%02u" : "%02X", number);
  return text;
}

std::string volumeText(std::uint8_t volume, std::uint8_t formatCode) {
  if (!hasVolumeColumn(formatCode)) return {};
  if (volume == zp::kNoVolume) return "..";
  if (formatCode == zp::kFormatS3m) {
    char text[8];
    std::snprintf(text, sizeof text, volume < 100 ? "%02u" : "%02X", volume);
    return text;
  }
  // XM: the volume 00h..40h, or a command sign and its digit (the file's
  // 60h..EFh, stored 10h lower); a file byte below 10h means nothing.
  constexpr char kCommands[] = "-+DUSVPLRM";
  if (volume <= 0x4F) return hexByte(volume);
  if (volume >= 0xF0) return "..";
  return {kCommands[(volume >> 4) - 5], kHex[volume & 0x0F]};
}

std::string effectText(std::uint8_t code, std::uint8_t param, std::uint8_t formatCode) {
  if (code == fx::kNone) return "...";
  for (const Written& w : tableFor(formatCode)) {
    if (w.code != code) continue;
    if (w.param == Param::S3mPanning && param % 17 == 0) return {'S', '8', kHex[param / 17]};
    std::string text(1, w.letter);
    text += parameterText(w, param);
    return text;
  }
  // A code this format's load never makes.
  return {'?', kHex[param >> 4], kHex[param & 0x0F]};
}

CellText cellText(const zp::Cell& c, std::uint8_t formatCode) {
  CellText t;
  t.note = noteText(c.note, formatCode);
  t.instrument = instrumentText(c.instrument, formatCode);
  t.volume = volumeText(c.volume, formatCode);
  t.effect = effectText(c.effect, c.param, formatCode);
  if (!hasVolumeColumn(formatCode) && c.volume != zp::kNoVolume && c.effect == fx::kNone) {
    t.effect = {'C', kHex[c.volume >> 4], kHex[c.volume & 0x0F]};
  }
  return t;
}

}  // namespace gf1play
