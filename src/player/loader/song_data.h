#pragma once
// The one song representation that MOD, S3M and XM files are converted into:
// the song header (player-resident), the packed patterns in the PatternStore,
// the instruments with their sample records in the InstrumentStore, and the
// row buffer that converters fill and the engine reads back.
//
// Both stores are DOS memory blocks in emulated memory. Every reference in
// the header is the linear address of the first byte it points at; 0 is the
// null reference (nothing the loader writes ever sits at address 0, which
// holds the interrupt vectors).
#include <array>
#include <cstddef>
#include <cstdint>

namespace zv {
class Memory;
}

namespace zv::player {

// Format limits the representation holds.
constexpr std::size_t kMaxChannels = 32;
constexpr std::size_t kMaxOrders = 256;
constexpr std::size_t kMaxPatterns = 256;
constexpr std::size_t kMaxRows = 256;
constexpr std::size_t kMaxInstruments = 128;
constexpr std::size_t kMaxSamples = 16;  // per instrument
constexpr std::size_t kMaxEnvelopePoints = 12;
constexpr std::size_t kSongNameSize = 28;

enum FormatCode : std::uint8_t { kFormatNone = 0, kFormatMod = 1, kFormatS3m = 2, kFormatXm = 3 };

struct SongHeader {
  std::uint32_t moduleByteSize = 0;  // bytes of the module in its file from the base offset; 0 after a failure
  std::uint8_t formatCode = kFormatNone;
  std::array<char, kSongNameSize> songName{};  // zero-filled
  std::uint16_t instrumentCount = 0;
  std::array<std::uint32_t, kMaxInstruments> instrumentTable{};  // InstrumentRecord addresses
  std::uint16_t songLength = 0;                                   // entries in orderList, 1..256
  std::array<std::uint8_t, kMaxOrders> orderList{};
  std::array<std::uint8_t, kMaxPatterns> patternLastRow{};  // rows - 1
  std::uint16_t patternsReferenced = 0;                     // highest pattern in orderList + 1
  std::array<std::uint32_t, kMaxPatterns> patternTable{};   // first packed row; 0 = empty pattern
  std::array<std::uint32_t, 4> cardBankFill{};              // bytes used in each 256 KB bank of card memory
  std::uint16_t channelCount = 0;      // highest channel with an event + 1 (raised by packRow)
  std::uint16_t fileChannelCount = 0;  // channels the file declares
  std::uint8_t linearFrequencies = 0;  // 1 = linear frequency table, 0 = Amiga periods
  std::uint16_t restartPosition = 0;
  std::uint8_t initialGlobalVolume = 0;
  std::uint8_t initialSpeed = 0;
  std::uint8_t initialBpm = 0;
  std::uint8_t panningEnabled = 0;
  std::uint8_t fastVolumeSlides = 0;
  std::uint8_t portaKeepsSample = 0;
  std::uint8_t tempoMode = 0;  // 0: ticks/s = BPM x 64 / 159; 1: BPM x 2 / 5
  std::uint8_t offsetPastEndSilences = 0;
  std::uint32_t maxPeriod = 0;
  std::uint32_t minPeriod = 0;
  std::array<std::uint8_t, kMaxChannels> defaultPan{};  // 0 left, 1 centre, 2 right, 20h + n explicit
};

// Start panning of MOD and XM channels: left, right, right, left, repeated.
constexpr std::array<std::uint8_t, 4> kAmigaPanPattern{0, 2, 2, 0};

// --- cells and the row buffer

constexpr std::uint8_t kNoNote = 0xFF;
constexpr std::uint8_t kKeyOff = 0xFE;
// Note bytes from FDh up name no note to play (none, key-off).
constexpr std::uint8_t kFirstNonNote = 0xFD;
constexpr std::uint8_t kNoInstrument = 0xFF;
constexpr std::uint8_t kNoVolume = 0xFF;
// Volume bytes 00h..40h set the channel's volume.
constexpr std::uint8_t kTopSetVolume = 0x40;

struct Cell {
  std::uint8_t note = kNoNote;  // octave x 16 + semitone; FFh none, FEh key-off
  std::uint8_t instrument = kNoInstrument;  // 0-based
  std::uint8_t effect = 0x7F;               // internal effect code; 7Fh none
  std::uint8_t param = 0;
  std::uint8_t volume = kNoVolume;  // 00h..40h set volume, 50h..FFh volume-column commands
  bool operator==(const Cell&) const = default;
};

struct RowBuffer {
  std::array<Cell, kMaxChannels> cells{};
  void clear() { cells.fill(Cell{}); }
};

// --- internal effect codes (the engine dispatches on these through two
// 128-entry tables; 27h..7Fh do nothing)
namespace fx {
constexpr std::uint8_t kArpeggio = 0x00;
constexpr std::uint8_t kPortaUp = 0x01;
constexpr std::uint8_t kPortaDown = 0x02;
constexpr std::uint8_t kTonePorta = 0x03;
constexpr std::uint8_t kVibrato = 0x04;
constexpr std::uint8_t kTonePortaVolSlide = 0x05;
constexpr std::uint8_t kVibratoVolSlide = 0x06;
constexpr std::uint8_t kTremolo = 0x07;
constexpr std::uint8_t kSetPanning = 0x08;
constexpr std::uint8_t kSampleOffset = 0x09;
constexpr std::uint8_t kVolumeSlide = 0x0A;
constexpr std::uint8_t kPositionJump = 0x0B;
constexpr std::uint8_t kSetVolume = 0x0C;
constexpr std::uint8_t kPatternBreak = 0x0D;
constexpr std::uint8_t kSetBpm = 0x0E;
constexpr std::uint8_t kSetSpeed = 0x0F;
constexpr std::uint8_t kExtended0 = 0x10;  // E0y / S0y
constexpr std::uint8_t kFinePortaUp = 0x11;
constexpr std::uint8_t kFinePortaDown = 0x12;
constexpr std::uint8_t kGlissando = 0x13;
constexpr std::uint8_t kVibratoWaveform = 0x14;
constexpr std::uint8_t kSetFinetune = 0x15;
constexpr std::uint8_t kPatternLoop = 0x16;
constexpr std::uint8_t kTremoloWaveform = 0x17;
constexpr std::uint8_t kPanningSlide = 0x18;
constexpr std::uint8_t kMultiRetrigger = 0x19;
constexpr std::uint8_t kFineVolumeUp = 0x1A;
constexpr std::uint8_t kFineVolumeDown = 0x1B;
constexpr std::uint8_t kNoteCut = 0x1C;
constexpr std::uint8_t kNoteDelay = 0x1D;
constexpr std::uint8_t kPatternDelay = 0x1E;
constexpr std::uint8_t kExtendedF = 0x1F;  // EFy / SFy
constexpr std::uint8_t kTremor = 0x20;
constexpr std::uint8_t kExtraFinePortaUp = 0x21;
constexpr std::uint8_t kExtraFinePortaDown = 0x22;
constexpr std::uint8_t kSetGlobalVolume = 0x23;
constexpr std::uint8_t kFineVibrato = 0x24;
constexpr std::uint8_t kGlobalVolumeSlide = 0x25;
constexpr std::uint8_t kSetEnvelopePosition = 0x26;
constexpr std::uint8_t kNone = 0x7F;
}  // namespace fx

// --- packed rows (PatternEvent)
//
// A row: events in ascending channel order, closed by 00h. An event: a flag
// byte (bits 0-4 channel, 20h note+instrument, 40h effect, 80h volume), then
// note and instrument, then the effect byte (bit 7: a parameter follows) and
// the parameter, then the volume.
namespace event_flag {
constexpr std::uint8_t kChannelMask = 0x1F;
constexpr std::uint8_t kNoteInstrument = 0x20;
constexpr std::uint8_t kEffect = 0x40;
constexpr std::uint8_t kVolume = 0x80;
constexpr std::uint8_t kHasParam = 0x80;  // in the effect byte
}  // namespace event_flag

// Six bytes per channel at most, and the closing 00h.
constexpr std::size_t kMaxPackedRow = kMaxChannels * 6 + 1;
using PackedRow = std::array<std::uint8_t, kMaxPackedRow>;

// Packs the row buffer into out, raises channelCount to the highest channel
// with an event + 1, and empties the buffer. Returns the bytes written.
std::size_t packRowBytes(RowBuffer& row, PackedRow& out, std::uint16_t& channelCount);

// Where a store's next bytes go: [position, limit) in emulated memory.
struct StoreCursor {
  std::uint32_t position = 0;
  std::uint32_t limit = 0;
  std::uint32_t room() const { return position < limit ? limit - position : 0; }
};

// Appends the row buffer as one packed row at the cursor (which advances)
// and empties the buffer. A row that would pass the cursor's limit is not
// written at all; then the result is false and the buffer stays as it was.
bool packRow(Memory& memory, RowBuffer& row, StoreCursor& store, std::uint16_t& channelCount);

// Reads the packed row at address into row (every cell not named by an
// event is empty) and returns the address behind its closing 00h. Reading
// never passes storeEnd: a row cut there ends where the store ends.
std::uint32_t unpackRow(const Memory& memory, std::uint32_t address, std::uint32_t storeEnd, RowBuffer& row);

// The address of row r of pattern p, walking from the pattern's first row; 0
// for an empty (null) pattern or a row that would lie at or beyond storeEnd.
std::uint32_t locatePatternRow(const Memory& memory, const SongHeader& song, std::uint8_t pattern, std::uint16_t row,
                               std::uint32_t storeEnd);

// --- instruments and samples in the InstrumentStore
//
// An InstrumentRecord is its head, then (when hasEnvelopes is 1) the envelope
// block, then sampleCount SampleRecords. The structs below are the host's
// view of each part; the bytes in the store are laid out exactly as listed,
// little-endian and unpadded, and are read and written only through the
// read*/write* functions.

constexpr std::size_t kInstrumentNameSize = 29;
constexpr std::size_t kSampleNameSize = 23;

struct InstrumentRecord {  // the head
  std::array<char, kInstrumentNameSize> name{};
  std::uint8_t hasEnvelopes = 0;
  std::uint8_t sampleCount = 0;
};

// One envelope of an instrument, volume or panning alike: up to 12 points,
// x in ticks and y 0..64, and the indexes of its sustain and loop points.
struct EnvelopeShape {
  std::uint8_t flags = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
  std::uint8_t points = 0;
  std::array<std::uint16_t, kMaxEnvelopePoints> x{};
  std::array<std::uint8_t, kMaxEnvelopePoints> y{};
  std::uint8_t sustain = 0;
  std::uint8_t loopStart = 0;
  std::uint8_t loopEnd = 0;
};

struct EnvelopeBlock {
  std::array<std::uint8_t, 48> keymap{};  // sample per note, note 2k in the low nibble of byte k
  EnvelopeShape volEnv;
  EnvelopeShape panEnv;
  std::uint8_t autoVibType = 0;
  std::uint8_t autoVibSweep = 0;
  std::uint8_t autoVibDepth = 0;
  std::uint8_t autoVibRate = 0;
  std::uint16_t fadeout = 0;

  // The sample number of note n (0..95).
  std::uint8_t sampleForNote(std::size_t n) const {
    const std::uint8_t b = keymap[(n / 2) % keymap.size()];
    return static_cast<std::uint8_t>(n % 2 ? b >> 4 : b & 0x0F);
  }
};

enum LoopMode : std::uint8_t { kLoopNone = 0, kLoopForward = 1, kLoopPingPong = 2 };
enum SampleWidth : std::uint8_t { kWidth8 = 0, kWidth16 = 1, kWidth16As8 = 2 };

struct SampleRecord {
  std::array<char, kSampleNameSize> name{};
  std::uint32_t cardAddress = 0;  // first byte in card memory; 100000h = no place
  std::uint32_t sampleEnd = 0;    // playback end in bytes from the start
  std::uint32_t sampleLength = 0;
  std::uint32_t loopStart = 0;
  std::uint8_t defaultVolume = 0;  // 0..64
  std::uint16_t c4Rate = 0;        // Hz at C-4
  std::uint32_t periodFactor = 0;  // 34254848 / c4Rate
  std::uint8_t loopMode = kLoopNone;
  std::uint8_t sampleWidth = kWidth8;
  std::uint8_t muted = 0;
  std::uint8_t samplePan = 0;
  std::uint8_t relativeNote = 0;  // signed octave in the high nibble, semitone in the low
};

constexpr std::uint32_t kInstrumentHeadSize = 31;
constexpr std::uint32_t kEnvelopeBlockSize = 136;
constexpr std::uint32_t kSampleRecordSize = 51;

// Byte offsets of the head fields that say where the head's samples stand.
namespace head_field {
constexpr std::uint32_t kHasEnvelopes = kInstrumentNameSize;
constexpr std::uint32_t kSampleCount = kInstrumentNameSize + 1;
static_assert(kSampleCount + 1 == kInstrumentHeadSize);
}  // namespace head_field

// Byte offsets of the SampleRecord fields that are changed in place.
namespace sample_field {
constexpr std::uint32_t kCardAddress = 23;
constexpr std::uint32_t kMuted = 48;
}  // namespace sample_field

InstrumentRecord readInstrumentHead(const Memory& memory, std::uint32_t address);
void writeInstrumentHead(Memory& memory, std::uint32_t address, const InstrumentRecord& head);
EnvelopeBlock readEnvelopeBlock(const Memory& memory, std::uint32_t address);
void writeEnvelopeBlock(Memory& memory, std::uint32_t address, const EnvelopeBlock& block);
SampleRecord readSampleRecord(const Memory& memory, std::uint32_t address);
void writeSampleRecord(Memory& memory, std::uint32_t address, const SampleRecord& sample);

// Bytes an instrument occupies in the store.
constexpr std::uint32_t instrumentRecordSize(bool hasEnvelopes, std::uint32_t sampleCount) {
  return kInstrumentHeadSize + (hasEnvelopes ? kEnvelopeBlockSize : 0) + sampleCount * kSampleRecordSize;
}

// The address of instrument i's head; 0 when i is not below instrumentCount
// or its reference is null.
std::uint32_t instrumentAddress(const SongHeader& song, std::uint16_t instrument);
// The address of instrument i's envelope block; 0 when it has none (an
// instrument without samples is stored as its head alone).
std::uint32_t envelopeBlockAddress(const Memory& memory, const SongHeader& song, std::uint16_t instrument);
// The address of sample s of instrument i; 0 when either index is invalid.
std::uint32_t sampleRecordAddress(const Memory& memory, const SongHeader& song, std::uint16_t instrument,
                                  std::uint16_t sample);
// The same from a head already read, h, standing at address head.
std::uint32_t envelopeBlockAddress(std::uint32_t head, const InstrumentRecord& h);
std::uint32_t sampleRecordAddress(std::uint32_t head, const InstrumentRecord& h, std::uint16_t sample);

// --- sample rates

// Entry i = round(8363 x 2^((i - 128) / 1536)): the C-4 rate for finetune
// i - 128 in 1/128 semitone.
extern const std::array<std::uint16_t, 256> c4RateTable;

// 8363 Hz x 4096: a sample at 8363 Hz has period factor 4096.
constexpr std::uint32_t kPeriodFactorBase = 34254848;
constexpr std::uint32_t periodFactorFor(std::uint16_t c4Rate) { return kPeriodFactorBase / (c4Rate ? c4Rate : 1u); }
// The factor that leaves the period table as it is: C-4 at 8363 Hz.
constexpr std::uint32_t kNeutralPeriodFactor = 4096;
static_assert(periodFactorFor(8363) == kNeutralPeriodFactor);

// The signed octave nibble holds -8..7, so a transpose reaches -96..+95
// semitones; the file's byte may ask for up to +-128 and is clamped to that.
constexpr int kMinRelativeNote = -96;
constexpr int kMaxRelativeNote = 95;

// Relative note in semitones -> octave (floor division, signed nibble) x 16 + semitone.
constexpr std::uint8_t encodeRelativeNote(int semitones) {
  if (semitones < kMinRelativeNote) semitones = kMinRelativeNote;
  if (semitones > kMaxRelativeNote) semitones = kMaxRelativeNote;
  int octave = semitones >= 0 ? semitones / 12 : -((-semitones + 11) / 12);
  int semitone = semitones - octave * 12;
  return static_cast<std::uint8_t>(((octave & 0x0F) << 4) | semitone);
}

}  // namespace zv::player
