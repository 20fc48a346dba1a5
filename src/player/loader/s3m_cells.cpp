// S3M pattern cells into row-buffer cells, and the effect table from the
// S3M command letters to the internal codes.
#include "player/loader/s3m_loader.h"

namespace zv::player {
namespace {

using s3m::letter;

// A cell's leading byte: the channel, then which fields follow.
constexpr std::uint8_t kChannelBits = 0x1F;
constexpr std::uint8_t kNoteInstrument = 0x20;
constexpr std::uint8_t kVolume = 0x40;
constexpr std::uint8_t kCommand = 0x80;
constexpr std::uint8_t kLastCommand = 26;  // Z

// Commands taken over with their parameter as it stands.
struct DirectEffect {
  char command;
  std::uint8_t code;
};
constexpr DirectEffect kDirect[] = {
    {'A', fx::kSetSpeed},
    {'B', fx::kPositionJump},
    {'G', fx::kTonePorta},
    {'H', fx::kVibrato},  // a depth of 0 drops the speed as well, below
    {'I', fx::kTremor},
    {'J', fx::kArpeggio},
    {'K', fx::kVibratoVolSlide},
    {'L', fx::kTonePortaVolSlide},
    {'O', fx::kSampleOffset},
    {'Q', fx::kMultiRetrigger},
    {'R', fx::kTremolo},
    {'T', fx::kSetBpm},
    {'U', fx::kFineVibrato},
    {'V', fx::kSetGlobalVolume},
};

// S0y..SFy by the high nibble; kNone where the player has no such effect
// (S5 panbrello waveform, S6 fine pattern delay, S7 instrument controls,
// S9 sound control, SA old stereo control). S8 is set panning, below.
constexpr std::array<std::uint8_t, 16> kSpecial{
    fx::kExtended0,  fx::kGlissando, fx::kSetFinetune, fx::kVibratoWaveform,
    fx::kTremoloWaveform, fx::kNone, fx::kNone,       fx::kNone,
    fx::kSetPanning, fx::kNone,      fx::kNone,         fx::kPatternLoop,
    fx::kNoteCut,    fx::kNoteDelay, fx::kPatternDelay, fx::kExtendedF,
};

void setEffect(Cell& cell, std::uint8_t code, std::uint8_t param) {
  cell.effect = code;
  cell.param = param;
}

void dropEffect(Cell& cell) { setEffect(cell, fx::kNone, 0); }

std::uint8_t high(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 4); }
std::uint8_t low(std::uint8_t v) { return static_cast<std::uint8_t>(v & 0x0F); }

// D: the remembered parameter tells a fine slide (one nibble F) from a
// plain one; DF0 and D0F are plain slides by 15. A plain slide with both
// nibbles set slides down.
void volumeSlide(Cell& cell, std::uint8_t m) {
  const std::uint8_t p = cell.param;
  if (m != 0xF0 && m != 0x0F) {
    if (low(m) == 0x0F) return setEffect(cell, fx::kFineVolumeUp, high(p));
    if (high(m) == 0x0F) return setEffect(cell, fx::kFineVolumeDown, low(p));
  }
  setEffect(cell, fx::kVolumeSlide, low(p) ? low(p) : p);
}

// E and F: Exx/Fxx up to DFh slide on every later tick, EEx/FEx are extra
// fine, EFx/FFx fine.
void portamento(Cell& cell, std::uint8_t m, std::uint8_t plain, std::uint8_t extraFine, std::uint8_t fine) {
  if (m < 0xE0) return setEffect(cell, plain, cell.param);
  setEffect(cell, m < 0xF0 ? extraFine : fine, low(cell.param));
}

// S: a parameter of 0 repeats the remembered one.
void special(Cell& cell, std::uint8_t m) {
  const std::uint8_t p = cell.param ? cell.param : m;
  const std::uint8_t code = kSpecial[high(p)];
  if (code == fx::kNone) return dropEffect(cell);
  if (code == fx::kSetPanning) return setEffect(cell, code, static_cast<std::uint8_t>(low(p) * 17));
  // The S3M pattern loop carries bit 7: one loop for the whole song.
  if (code == fx::kPatternLoop) return setEffect(cell, code, static_cast<std::uint8_t>(low(p) | 0x80));
  setEffect(cell, code, low(p));
}

// X: 00h..80h is left to right; A4h is surround, played as the centre.
void setPanning(Cell& cell) {
  const std::uint8_t p = cell.param == 0xA4 ? 0x40 : cell.param;
  if (p > 0x80) return dropEffect(cell);
  setEffect(cell, fx::kSetPanning, static_cast<std::uint8_t>(p * 510 / 256));
}

}  // namespace

bool readS3mRow(std::span<const std::uint8_t> data, std::size_t& pos, const s3m::ChannelMap& map, RowBuffer& row) {
  while (pos < data.size()) {
    const std::uint8_t b = data[pos++];
    if (b == 0) return true;
    const std::size_t fields = (b & kNoteInstrument ? 2 : 0) + (b & kVolume ? 1 : 0) + (b & kCommand ? 2 : 0);
    if (fields > data.size() - pos) {
      pos = data.size();
      return false;
    }
    const std::uint8_t channel = map[b & kChannelBits];
    if (channel == s3m::kUnmapped) {
      pos += fields;
      continue;
    }
    Cell& cell = row.cells[channel];
    if (b & kNoteInstrument) {
      cell.note = data[pos++];  // octave x 16 + semitone, FEh note-off, FFh none: the internal encoding
      cell.instrument = static_cast<std::uint8_t>(data[pos++] - 1);  // 0 gives FFh: none
    }
    if (b & kVolume) cell.volume = data[pos++];
    if (b & kCommand) {
      const std::uint8_t command = data[pos++];
      cell.effect = command == 0 ? fx::kNone : command > kLastCommand ? s3m::kBeyondZ : command - 1;
      cell.param = data[pos++];
    }
  }
  return false;
}

void convertS3mEffect(Cell& cell, std::uint8_t& remembered) {
  // The memory is one per channel, shared by every command.
  if (cell.param != 0) remembered = cell.param;
  const std::uint8_t command = cell.effect;
  if (command == fx::kNone) return;
  const std::uint8_t m = remembered;
  for (const DirectEffect& d : kDirect) {
    if (letter(d.command) != command) continue;
    setEffect(cell, d.code, cell.param);
    if (d.command == 'H' && low(cell.param) == 0) cell.param = 0;
    return;
  }
  switch (command) {
    case letter('C'):  // the row number is written in decimal digits
      return setEffect(cell, fx::kPatternBreak, static_cast<std::uint8_t>(high(cell.param) * 10 + low(cell.param)));
    case letter('D'):
      return volumeSlide(cell, m);
    case letter('E'):
      return portamento(cell, m, fx::kPortaDown, fx::kExtraFinePortaDown, fx::kFinePortaDown);
    case letter('F'):
      return portamento(cell, m, fx::kPortaUp, fx::kExtraFinePortaUp, fx::kFinePortaUp);
    case letter('S'):
      return special(cell, m);
    case letter('X'):
      return setPanning(cell);
    case letter('Z'):
      return setEffect(cell, fx::kSetPanning, static_cast<std::uint8_t>(cell.param * 17));
    default:  // M, N, P, W, Y and the command bytes beyond Z
      return dropEffect(cell);
  }
}

void convertS3mRow(RowBuffer& row, s3m::RememberedParams& remembered) {
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) convertS3mEffect(row.cells[ch], remembered[ch]);
}

}  // namespace zv::player
