// The MOD song header, instruments with their sample data, and patterns; the
// cells are converted in mod_cells.cpp.
#include "player/loader/mod_loader.h"

#include <algorithm>

#include "player/loader/loader_dos.h"
#include "player/loader/sample_upload.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint32_t kTransfer = memory_map::kTransferBuffer;

// Offsets in the module's first bytes (the header buffer).
namespace mod_header {
constexpr std::uint32_t kTitleSize = 20;
constexpr std::uint32_t kSampleHeaders = 20;
constexpr std::uint32_t kSampleHeaderSize = 30;
constexpr std::uint32_t kSongLength = 950;
constexpr std::uint32_t kRestart = 951;
constexpr std::uint32_t kPatterns = 1084;  // the patterns follow the header block
}  // namespace mod_header

// Offsets in one sample header; the words are big-endian.
namespace mod_sample {
constexpr std::uint32_t kNameSize = 22;
constexpr std::uint32_t kLength = 22;  // in words
constexpr std::uint32_t kFinetune = 24;
constexpr std::uint32_t kVolume = 25;
constexpr std::uint32_t kLoopStart = 26;   // in words
constexpr std::uint32_t kLoopLength = 28;  // in words
}  // namespace mod_sample

constexpr std::uint16_t kInstruments = 31;
constexpr std::uint32_t kOrderEntries = 128;
constexpr std::uint8_t kLastRow = 63;
constexpr std::uint32_t kRows = 64;
constexpr std::uint32_t kCellSize = 4;
// Patterns come in batches that fit the TransferBuffer at 32 channels.
constexpr std::uint32_t kPatternBatch = 7;
// Restart bytes from this on are a tracker's marker, not an order index.
constexpr std::uint8_t kRestartMarker = 120;
// Samples of 1 or 2 words are a tracker's placeholder, not a sound.
constexpr std::uint32_t kShortestSampleWords = 3;
constexpr std::uint8_t kMaxVolume = 64;

std::uint32_t patternBytes(const SongHeader& song) { return kRows * song.fileChannelCount * kCellSize; }

void setFixedValues(ModulePlayer& p) {
  SongHeader& song = p.song;
  song.maxPeriod = 27392;
  song.minPeriod = 4;
  song.initialGlobalVolume = 64;
  song.initialSpeed = 6;
  song.initialBpm = 125;
  song.fastVolumeSlides = 0;
  song.linearFrequencies = 0;
  song.panningEnabled = 1;
  song.portaKeepsSample = 0;
  song.offsetPastEndSilences = 1;
  song.tempoMode = 0;
  song.cardBankFill.fill(0);
  p.loader.instrumentStoreSize = 0;
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) song.defaultPan[ch] = kAmigaPanPattern[ch % 4];
  song.patternLastRow.fill(kLastRow);
  song.patternTable.fill(0);
}

// The order table holds 128 entries: a song length of 0 plays the first of
// them, one above 128 stops at the last. Entries 128..255 are cleared, so no
// order of an earlier song survives. A restart index must name an order of
// this song.
void readOrders(ModulePlayer& p, std::uint32_t orderTable) {
  const Memory& m = p.machine.memory();
  const std::uint32_t h = p.loader.headerBuffer;
  SongHeader& song = p.song;
  song.songName.fill(0);
  m.copyOut(h, song.songName.data(), mod_header::kTitleSize);
  song.songLength = std::clamp<std::uint16_t>(m.read8(h + mod_header::kSongLength), 1, kOrderEntries);
  const std::uint8_t restart = m.read8(h + mod_header::kRestart);
  song.restartPosition = restart < kRestartMarker && restart < song.songLength ? restart : 0;
  song.orderList.fill(0);
  m.copyOut(h + orderTable, song.orderList.data(), kOrderEntries);
  // Every entry counts, also those past the song length: the file holds
  // every pattern the table names.
  const auto orders = std::span(song.orderList).first(kOrderEntries);
  song.patternsReferenced = static_cast<std::uint16_t>(*std::max_element(orders.begin(), orders.end()) + 1);
}

// Reads n bytes into the TransferBuffer from its start, in DOS reads of at
// most 32 KB. The buffer is cleared first: what a file cut short does not
// deliver reads as zeros.
void readIntoTransfer(ModulePlayer& p, std::uint32_t n) {
  constexpr std::uint32_t kRead = kTransferBufferSize / 2;
  auto buffer = p.machine.memory().span(kTransfer, n);
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  for (std::uint32_t done = 0; done < n; done += kRead) readModule(p, kTransfer + done, std::min(kRead, n - done));
}

std::uint32_t bigEndianWord(const Memory& m, std::uint32_t at) {
  return std::uint32_t{m.read8(at)} << 8 | m.read8(at + 1);
}

// The SampleRecord of sample header at (in the header buffer), before placement.
SampleRecord sampleRecordFromHeader(const Memory& m, std::uint32_t at) {
  namespace ms = mod_sample;
  auto word = [&](std::uint32_t offset) { return bigEndianWord(m, at + offset); };
  SampleRecord s;
  s.sampleLength = word(ms::kLength) * 2;
  s.sampleWidth = kWidth8;
  s.muted = 0;
  s.samplePan = 128;
  s.relativeNote = 0;
  // The finetune nibble in 1/8 semitone, signed: shifted up it is the index
  // in 1/128 semitone.
  const auto finetune = static_cast<std::int8_t>((m.read8(at + ms::kFinetune) & 0x0F) << 4);
  s.c4Rate = c4RateTable[static_cast<std::size_t>(finetune + 128)];
  s.periodFactor = periodFactorFor(s.c4Rate);
  s.defaultVolume = std::min(m.read8(at + ms::kVolume), kMaxVolume);
  const std::uint32_t loopLength = word(ms::kLoopLength);
  s.loopStart = word(ms::kLoopStart) * 2;
  const std::uint32_t loopEnd = s.loopStart + loopLength * 2;
  // A loop of one word is how trackers write "no loop". A loop that starts
  // where the data has ended has nothing to play.
  if (loopLength > 1 && s.loopStart < s.sampleLength) {
    s.loopMode = kLoopForward;
    s.sampleEnd = std::min(s.sampleLength, loopEnd);
  } else {
    s.loopMode = kLoopNone;
    s.sampleEnd = s.sampleLength;
  }
  s.cardAddress = kNoPlace;
  return s;
}

// The sample's data, from the file position on, to its place in card
// memory: up to 64 KB at a time, and only as far as playback reaches.
void uploadSampleData(ModulePlayer& p, const SampleRecord& s) {
  for (std::uint32_t done = 0; done < s.sampleLength; done += kTransferBufferSize) {
    const std::uint32_t size = std::min(kTransferBufferSize, s.sampleLength - done);
    readIntoTransfer(p, size);
    if (s.cardAddress == kNoPlace || done >= s.sampleEnd) continue;
    if (!uploadBlock(p, s.cardAddress + done, std::min(size, s.sampleEnd - done), false, false) &&
        p.loader.loadStatus == kLoaded) {
      p.loader.loadStatus = kReadFailing;
    }
  }
}

// One instrument at the store cursor. False when the store is full.
bool convertInstrument(ModulePlayer& p, std::uint16_t index, StoreCursor& store) {
  Memory& m = p.machine.memory();
  const std::uint32_t header =
      p.loader.headerBuffer + mod_header::kSampleHeaders + index * mod_header::kSampleHeaderSize;
  const std::uint32_t words = bigEndianWord(m, header + mod_sample::kLength);
  const bool hasSample = words >= kShortestSampleWords;
  const std::uint32_t size = instrumentRecordSize(false, hasSample ? 1 : 0);
  if (size > store.room()) {
    p.loader.loadStatus = kOutOfMemory;
    return false;
  }
  const std::uint32_t at = store.position;
  store.position += size;
  p.song.instrumentTable[index] = at;
  InstrumentRecord head;
  m.copyOut(header, head.name.data(), mod_sample::kNameSize);
  head.hasEnvelopes = 0;
  head.sampleCount = hasSample ? 1 : 0;
  writeInstrumentHead(m, at, head);
  if (!hasSample) {
    readIntoTransfer(p, words * 2);  // a placeholder's data is skipped
    return true;
  }
  SampleRecord s = sampleRecordFromHeader(m, header);
  placeLinearSample(p, s);
  writeSampleRecord(m, at + kInstrumentHeadSize, s);
  uploadSampleData(p, s);
  return true;
}

bool convertInstruments(ModulePlayer& p) {
  LoaderState& l = p.loader;
  prepareCard(p);
  seekModule(p, mod_header::kPatterns + std::uint64_t{p.song.patternsReferenced} * patternBytes(p.song));
  p.song.instrumentCount = kInstruments;
  l.instrumentStore = allocateLargestBlock(p);
  StoreCursor store = storeCursor(l.instrumentStore);
  const std::uint32_t start = store.position;
  for (std::uint16_t i = 0; i < kInstruments; ++i) {
    if (!convertInstrument(p, i, store)) return false;
  }
  l.instrumentStoreSize = store.position - start;
  shrinkBlock(p, l.instrumentStore, l.instrumentStoreSize);
  return true;
}

// The patterns of one batch, from the TransferBuffer. False when the
// PatternStore is full.
bool packPatterns(ModulePlayer& p, std::uint32_t first, std::uint32_t count, StoreCursor& store) {
  Memory& m = p.machine.memory();
  const std::uint16_t channels = p.song.fileChannelCount;
  for (std::uint32_t k = 0; k < count; ++k) {
    // The store must not reach the TransferBuffer, which holds the batch.
    if (store.room() == 0) return false;
    p.song.patternTable[first + k] = store.position;
    const auto cells = m.span(kTransfer + k * patternBytes(p.song), patternBytes(p.song));
    for (std::uint32_t row = 0; row < kRows; ++row) {
      for (std::uint16_t ch = 0; ch < channels; ++ch) {
        const auto at = (row * channels + ch) * kCellSize;
        p.rowBuffer.cells[ch] = convertModCell(cells.subspan(at).first<kCellSize>(), p.speedOnlyF);
      }
      if (!packRow(m, p.rowBuffer, store, p.song.channelCount)) return false;
    }
  }
  return true;
}

bool convertPatterns(ModulePlayer& p) {
  LoaderState& l = p.loader;
  seekModule(p, mod_header::kPatterns);
  l.patternStore = allocateLargestBlock(p);
  StoreCursor store = storeCursor(l.patternStore);
  const std::uint32_t start = store.position;
  p.rowBuffer.clear();
  bool ok = true;
  for (std::uint32_t first = 0; first < p.song.patternsReferenced && ok; first += kPatternBatch) {
    const std::uint32_t count = std::min<std::uint32_t>(kPatternBatch, p.song.patternsReferenced - first);
    readIntoTransfer(p, count * patternBytes(p.song));
    ok = packPatterns(p, first, count, store);
  }
  l.patternStoreSize = store.position - start;
  if (!ok) {
    l.loadStatus = kOutOfMemory;
    return false;
  }
  shrinkBlock(p, l.patternStore, l.patternStoreSize);
  return true;
}

}  // namespace

void convertMod(ModulePlayer& p, std::uint32_t orderTable) {
  setFixedValues(p);
  readOrders(p, orderTable);
  if (!p.loader.patternsOnly && !convertInstruments(p)) return;
  p.song.channelCount = 0;
  p.song.moduleByteSize += filePosition(p);
  if (!convertPatterns(p)) return;
  prepareCard(p);
}

}  // namespace zv::player
