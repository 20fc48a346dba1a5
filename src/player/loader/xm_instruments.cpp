#include "player/loader/xm_instruments.h"

#include <algorithm>
#include <array>

#include "player/loader/loader_dos.h"
#include "player/loader/sample_upload.h"
#include "player/loader/song_data.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint32_t kTransfer = memory_map::kTransferBuffer;

// Offsets in an instrument header, counted from its u32 size field.
namespace xm_instrument {
constexpr std::uint32_t kName = 4;
constexpr std::uint32_t kNameSize = 22;
constexpr std::uint32_t kSampleCount = 27;
constexpr std::uint32_t kSampleHeaderSize = 29;
constexpr std::uint32_t kKeymap = 33;  // 96 sample numbers
constexpr std::uint32_t kVolPoints = 129;  // 12 x (u16 x, u16 y)
constexpr std::uint32_t kPanPoints = 177;
constexpr std::uint32_t kVolCount = 225;
constexpr std::uint32_t kPanCount = 226;
constexpr std::uint32_t kVolSustain = 227;  // then loop start, loop end
constexpr std::uint32_t kPanSustain = 230;
constexpr std::uint32_t kVolType = 233;
constexpr std::uint32_t kPanType = 234;
constexpr std::uint32_t kVibrato = 235;  // type, sweep, depth, rate
constexpr std::uint32_t kFadeout = 239;
// The header as XM writers lay it out; a shorter one leaves the fields it
// does not reach at 0.
constexpr std::uint32_t kFullSize = 263;
// Without its sample count a header says nothing.
constexpr std::uint32_t kMinSize = kSampleCount + 2;
// One header is read whole into the TransferBuffer.
constexpr std::uint32_t kMaxSize = kTransferBufferSize;
}  // namespace xm_instrument

// Offsets in a sample header.
namespace xm_sample {
constexpr std::uint32_t kLength = 0;
constexpr std::uint32_t kLoopStart = 4;
constexpr std::uint32_t kLoopLength = 8;
constexpr std::uint32_t kVolume = 12;
constexpr std::uint32_t kFinetune = 13;
constexpr std::uint32_t kType = 14;
constexpr std::uint32_t kPanning = 15;
constexpr std::uint32_t kRelativeNote = 16;
constexpr std::uint32_t kName = 18;
constexpr std::uint32_t kNameSize = 22;
constexpr std::uint32_t kMinSize = kName + kNameSize;
constexpr std::uint8_t kLoopBits = 0x03;
constexpr std::uint8_t k16BitFlag = 0x10;
}  // namespace xm_sample

constexpr std::uint8_t kMaxVolume = 64;
constexpr std::uint8_t kMaxEnvelopeValue = 64;
constexpr std::uint8_t kLastSample = 15;  // a keymap nibble holds 0..15

// What the data pass needs of each sample of the instrument.
struct PendingSample {
  std::uint32_t fileLength = 0;  // bytes of delta-coded data in the file
  std::uint32_t toUpload = 0;    // file bytes still to send to the card
  std::uint32_t cardAddress = kNoPlace;
  std::uint8_t width = kWidth8;
};

std::uint8_t clampPoint(std::uint8_t index) {
  return std::min<std::uint8_t>(index, static_cast<std::uint8_t>(kMaxEnvelopePoints - 1));
}

// One envelope from the header in the TransferBuffer: point count and the
// sustain and loop indexes kept inside the 12-point arrays.
void readEnvelope(const Memory& m, std::uint32_t points, std::uint32_t count, std::uint32_t sustain,
                  std::uint32_t type, EnvelopeShape& e) {
  e.flags = m.read8(kTransfer + type);
  e.points = std::min<std::uint8_t>(m.read8(kTransfer + count), static_cast<std::uint8_t>(kMaxEnvelopePoints));
  for (std::size_t k = 0; k < kMaxEnvelopePoints; ++k) {
    e.x[k] = m.read16(kTransfer + points + 4 * static_cast<std::uint32_t>(k));
    e.y[k] = std::min(m.read8(kTransfer + points + 4 * static_cast<std::uint32_t>(k) + 2), kMaxEnvelopeValue);
  }
  e.sustain = clampPoint(m.read8(kTransfer + sustain));
  e.loopStart = clampPoint(m.read8(kTransfer + sustain + 1));
  e.loopEnd = clampPoint(m.read8(kTransfer + sustain + 2));
}

EnvelopeBlock envelopeBlockFromHeader(const Memory& m) {
  namespace xi = xm_instrument;
  EnvelopeBlock e;
  for (std::uint32_t k = 0; k < e.keymap.size(); ++k) {
    const std::uint8_t low = std::min(m.read8(kTransfer + xi::kKeymap + 2 * k), kLastSample);
    const std::uint8_t high = std::min(m.read8(kTransfer + xi::kKeymap + 2 * k + 1), kLastSample);
    e.keymap[k] = static_cast<std::uint8_t>(low | high << 4);
  }
  readEnvelope(m, xi::kVolPoints, xi::kVolCount, xi::kVolSustain, xi::kVolType, e.volEnv);
  readEnvelope(m, xi::kPanPoints, xi::kPanCount, xi::kPanSustain, xi::kPanType, e.panEnv);
  e.autoVibType = m.read8(kTransfer + xi::kVibrato);
  e.autoVibSweep = m.read8(kTransfer + xi::kVibrato + 1);
  e.autoVibDepth = m.read8(kTransfer + xi::kVibrato + 2);
  e.autoVibRate = m.read8(kTransfer + xi::kVibrato + 3);
  e.fadeout = m.read16(kTransfer + xi::kFadeout);
  return e;
}

// The SampleRecord of the sample header in the TransferBuffer, before placement.
SampleRecord sampleRecordFromHeader(const Memory& m) {
  namespace xs = xm_sample;
  SampleRecord s;
  m.copyOut(kTransfer + xs::kName, s.name.data(), xs::kNameSize);
  std::uint32_t length = m.read32(kTransfer + xs::kLength);
  std::uint32_t loopStart = m.read32(kTransfer + xs::kLoopStart);
  std::uint32_t loopLength = m.read32(kTransfer + xs::kLoopLength);
  const std::uint8_t type = m.read8(kTransfer + xs::kType);
  s.sampleWidth = (type & xs::k16BitFlag) ? kWidth16 : kWidth8;
  if (s.sampleWidth == kWidth16) {
    // The card plays whole 16-bit values: offsets in bytes are even.
    length &= ~1u;
    loopStart &= ~1u;
    loopLength &= ~1u;
  }
  // Loop type 3 has both bits: taken as ping-pong.
  const std::uint8_t loopBits = type & xs::kLoopBits;
  s.loopMode = loopBits == 0 ? kLoopNone : (loopBits & 2 ? kLoopPingPong : kLoopForward);
  // A loop that is empty, or starts where the data has ended, plays nothing.
  if (loopLength == 0 || loopStart >= length) s.loopMode = kLoopNone;

  s.sampleLength = length;
  s.loopStart = loopStart;
  const std::uint64_t loopEnd = std::uint64_t{loopStart} + loopLength;
  s.sampleEnd = (s.loopMode != kLoopNone && loopEnd <= length) ? static_cast<std::uint32_t>(loopEnd) : length;
  s.defaultVolume = std::min(m.read8(kTransfer + xs::kVolume), kMaxVolume);
  const auto finetune = static_cast<std::int8_t>(m.read8(kTransfer + xs::kFinetune));
  s.c4Rate = c4RateTable[static_cast<std::size_t>(finetune + 128)];
  s.periodFactor = periodFactorFor(s.c4Rate);
  s.muted = 0;
  s.samplePan = m.read8(kTransfer + xs::kPanning);
  s.relativeNote = encodeRelativeNote(static_cast<std::int8_t>(m.read8(kTransfer + xs::kRelativeNote)));
  s.cardAddress = kNoPlace;
  return s;
}

// Delta decoding in place: each value := value + the previous result.
void deltaDecode8(std::span<std::uint8_t> data, std::uint16_t& running) {
  auto v = static_cast<std::uint8_t>(running);
  for (std::uint8_t& b : data) b = v = static_cast<std::uint8_t>(b + v);
  running = v;
}

void deltaDecode16(std::span<std::uint8_t> data, std::uint16_t& running) {
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    running = static_cast<std::uint16_t>(running + (data[i] | data[i + 1] << 8));
    data[i] = static_cast<std::uint8_t>(running);
    data[i + 1] = static_cast<std::uint8_t>(running >> 8);
  }
}

// A 16-bit sample kept as 8-bit: the high byte of each value, moved to the
// front of the buffer.
std::uint32_t keepHighBytes(std::span<std::uint8_t> data) {
  const std::size_t n = data.size() / 2;
  for (std::size_t i = 0; i < n; ++i) data[i] = data[2 * i + 1];
  return static_cast<std::uint32_t>(n);
}

// Reads one block (a whole 64 KB in two halves of 32 KB, or the rest).
bool readBlock(ModulePlayer& p, std::uint32_t size) {
  constexpr std::uint32_t kHalf = kTransferBufferSize / 2;
  if (size == kTransferBufferSize) {
    return readModule(p, kTransfer, kHalf) && readModule(p, kTransfer + kHalf, kHalf);
  }
  return readModule(p, kTransfer, size);
}

bool uploadSampleData(ModulePlayer& p, PendingSample& s) {
  std::uint16_t running = 0;
  std::uint32_t left = s.fileLength;
  while (left > 0) {
    const std::uint32_t size = std::min(left, kTransferBufferSize);
    left -= size;
    if (!readBlock(p, size)) return false;
    const auto data = p.machine.memory().span(kTransfer, size);
    if (s.width == kWidth8) {
      deltaDecode8(data, running);
    } else {
      deltaDecode16(data, running);
    }
    if (s.width == kWidth16As8) keepHighBytes(data);
    const std::uint32_t fileBytes = std::min(size, s.toUpload);
    const std::uint32_t cardBytes = s.width == kWidth16As8 ? fileBytes / 2 : fileBytes;
    if (s.cardAddress == kNoPlace || cardBytes == 0) continue;
    if (!uploadBlock(p, s.cardAddress, cardBytes, s.width == kWidth16, false)) {
      if (p.loader.loadStatus == kLoaded) p.loader.loadStatus = kReadFailing;
      return false;
    }
    s.cardAddress += cardBytes;
    s.toUpload -= fileBytes;
  }
  return true;
}

void writeHead(ModulePlayer& p, std::uint32_t at, std::uint8_t sampleCount) {
  InstrumentRecord head;
  p.machine.memory().copyOut(kTransfer + xm_instrument::kName, head.name.data(), xm_instrument::kNameSize);
  head.hasEnvelopes = 1;
  head.sampleCount = sampleCount;
  writeInstrumentHead(p.machine.memory(), at, head);
}

// Sample headers into SampleRecords, each placed in card memory.
bool convertSampleHeaders(ModulePlayer& p, std::uint32_t firstRecord, std::uint16_t headerSize,
                          std::span<PendingSample> pending) {
  Memory& m = p.machine.memory();
  for (std::size_t s = 0; s < pending.size(); ++s) {
    if (!readModule(p, kTransfer, headerSize)) return false;
    SampleRecord record = sampleRecordFromHeader(m);
    pending[s].fileLength = m.read32(kTransfer + xm_sample::kLength);
    pending[s].toUpload = record.sampleEnd;
    placeXmSample(p, record);
    roundBankFills(p);
    pending[s].cardAddress = record.cardAddress;
    pending[s].width = record.sampleWidth;
    writeSampleRecord(m, firstRecord + static_cast<std::uint32_t>(s) * kSampleRecordSize, record);
  }
  return true;
}

// One instrument at the store cursor. False when the conversion must stop.
bool convertInstrument(ModulePlayer& p, std::uint16_t index, StoreCursor& store) {
  namespace xi = xm_instrument;
  Memory& m = p.machine.memory();
  LoaderState& l = p.loader;
  if (!readModule(p, kTransfer, 4)) return false;
  const std::uint32_t size = m.read32(kTransfer);
  if (size < xi::kMinSize || size > xi::kMaxSize) {
    l.loadStatus = kNotRecognised;
    return false;
  }
  std::fill_n(m.span(kTransfer + 4, xi::kFullSize - 4).begin(), xi::kFullSize - 4, std::uint8_t{0});
  if (!readModule(p, kTransfer + 4, size - 4)) return false;

  const std::uint16_t sampleCount = m.read16(kTransfer + xi::kSampleCount);
  const auto sampleHeaderSize = static_cast<std::uint16_t>(m.read32(kTransfer + xi::kSampleHeaderSize));
  if (sampleCount > kMaxSamples || (sampleCount > 0 && sampleHeaderSize < xm_sample::kMinSize)) {
    l.loadStatus = kNotRecognised;
    return false;
  }
  // An instrument without samples is its head alone.
  const std::uint32_t recordSize = sampleCount ? instrumentRecordSize(true, sampleCount) : kInstrumentHeadSize;
  if (recordSize > store.room()) {
    l.loadStatus = kOutOfMemory;
    return false;
  }
  const std::uint32_t at = store.position;
  p.song.instrumentTable[index] = at;
  writeHead(p, at, static_cast<std::uint8_t>(sampleCount));
  store.position += recordSize;
  if (sampleCount == 0) return true;

  writeEnvelopeBlock(m, at + kInstrumentHeadSize, envelopeBlockFromHeader(m));
  // Records start out placed nowhere, so a read that fails among the sample
  // headers leaves no record with a card address. Every header is placed
  // before the data come in: a read that fails in the data leaves the
  // samples their places, holding what arrived (the load then reports 6).
  const std::uint32_t firstRecord = at + kInstrumentHeadSize + kEnvelopeBlockSize;
  SampleRecord unplaced;
  unplaced.cardAddress = kNoPlace;
  for (std::uint32_t s = 0; s < sampleCount; ++s) writeSampleRecord(m, firstRecord + s * kSampleRecordSize, unplaced);

  std::array<PendingSample, kMaxSamples> pending{};
  const auto samples = std::span(pending).first(sampleCount);
  if (!convertSampleHeaders(p, firstRecord, sampleHeaderSize, samples)) {
    return false;
  }
  for (PendingSample& s : samples) {
    if (!uploadSampleData(p, s)) return false;
  }
  return true;
}

}  // namespace

bool convertXmInstruments(ModulePlayer& p, std::uint16_t count) {
  LoaderState& l = p.loader;
  l.instrumentStore = allocateLargestBlock(p);
  StoreCursor store = storeCursor(l.instrumentStore);
  const std::uint32_t start = store.position;
  bool ok = true;
  for (std::uint16_t i = 0; i < count && ok; ++i) ok = convertInstrument(p, i, store);
  l.instrumentStoreSize = store.position - start;
  if (ok) shrinkBlock(p, l.instrumentStore, l.instrumentStoreSize);
  return ok;
}

}  // namespace zv::player
