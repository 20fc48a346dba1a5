// The S3M song header, instruments, patterns and sample data; the cells and
// effects are in s3m_cells.cpp.
#include "player/loader/s3m_loader.h"

#include <algorithm>
#include <optional>

#include "player/card/gf1_register_access.h"
#include "player/loader/loader_dos.h"
#include "player/loader/sample_upload.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint32_t kTransfer = memory_map::kTransferBuffer;

// Offsets in the module's first 96 bytes.
namespace s3m_header {
constexpr std::uint32_t kTitle = 0x00;
constexpr std::uint32_t kOrderCount = 0x20;
constexpr std::uint32_t kInstrumentCount = 0x22;
constexpr std::uint32_t kPatternCount = 0x24;
constexpr std::uint32_t kFlags = 0x26;
constexpr std::uint32_t kTrackerVersion = 0x28;
constexpr std::uint32_t kGlobalVolume = 0x30;
constexpr std::uint32_t kSpeed = 0x31;
constexpr std::uint32_t kTempo = 0x32;
constexpr std::uint32_t kMasterVolume = 0x33;
constexpr std::uint32_t kDefaultPanFlag = 0x35;
constexpr std::uint32_t kChannelSettings = 0x40;
constexpr std::uint32_t kSize = 0x60;  // the orders follow

constexpr std::uint16_t kAmigaLimits = 0x10;
constexpr std::uint16_t kFastSlides = 0x40;
constexpr std::uint16_t kFastSlidesVersion = 0x1300;  // the tracker version that always slides fast
constexpr std::uint8_t kStereo = 0x80;
constexpr std::uint8_t kPanValuesPresent = 0xFC;
}  // namespace s3m_header

// Offsets in an instrument header.
namespace s3m_instrument {
constexpr std::uint32_t kType = 0x00;
constexpr std::uint32_t kDataPointerHigh = 0x0D;  // the data's paragraph: this byte, then the word at 0Eh
constexpr std::uint32_t kDataPointer = 0x0E;
constexpr std::uint32_t kLength = 0x10;
constexpr std::uint32_t kLoopStart = 0x14;
constexpr std::uint32_t kLoopEnd = 0x18;
constexpr std::uint32_t kVolume = 0x1C;
constexpr std::uint32_t kFlags = 0x1F;
constexpr std::uint32_t kC4Rate = 0x20;
constexpr std::uint32_t kName = 0x30;
constexpr std::uint32_t kNameSize = 28;
constexpr std::uint32_t kSize = 76;

constexpr std::uint8_t kSampleType = 1;  // 0 empty, 2 and up AdLib instruments
constexpr std::uint8_t kLoopFlag = 0x01;
}  // namespace s3m_instrument

// Orders that play nothing (FEh, skipped) and the end of the list (FFh).
constexpr std::uint8_t kOrderSkip = 0xFE;
constexpr std::uint8_t kOrderEnd = 0xFF;

// Channel settings: 80h disabled; 0..7 left, 8..15 right; 16 and up AdLib;
// FFh unused.
constexpr std::uint8_t kChannelDisabled = 0x80;
constexpr std::uint8_t kChannelUnused = 0xFF;
constexpr std::uint8_t kChannelAdlib = 0x10;
constexpr std::uint8_t kChannelRight = 0x08;
// A pan value with 20h set gives the channel's position in its low nibble.
constexpr std::uint8_t kPanGiven = 0x20;

// The packed length counts its own two bytes. Longer than 64 rows of 32
// full cells (12352 bytes) is no pattern the format can hold.
constexpr std::uint16_t kPackedLengthWord = 2;
constexpr std::uint16_t kMaxPackedLength = 0x3040;
constexpr std::uint16_t kRowsPerPattern = 64;

constexpr std::uint8_t kMaxVolume = 64;
// Start panning codes.
constexpr std::uint8_t kLeft = 0;
constexpr std::uint8_t kCentre = 1;
constexpr std::uint8_t kRight = 2;

struct S3mLists {
  std::uint16_t orderCount = 0;
  std::uint16_t instrumentCount = 0;
  std::uint16_t patternCount = 0;
  bool panValuesPresent = false;
  std::array<std::uint16_t, kMaxInstruments> instrumentPointers{};
  std::array<std::uint16_t, kMaxPatterns> patternPointers{};
};

struct S3mWork {
  S3mLists lists;
  s3m::ChannelMap channelMap{};
  s3m::RememberedParams remembered{};
};

std::uint64_t paragraphs(std::uint32_t pointer) { return std::uint64_t{pointer} * 16; }

void setFixedValues(ModulePlayer& p) {
  SongHeader& song = p.song;
  song.restartPosition = 0;
  song.linearFrequencies = 0;
  song.portaKeepsSample = 0;
  song.offsetPastEndSilences = 0;
  song.tempoMode = 1;
  song.cardBankFill.fill(0);
  p.loader.instrumentStoreSize = 0;
  song.songName.fill(0);
  // Patterns the file does not hold play as 64 empty rows.
  song.patternTable.fill(0);
  song.patternLastRow.fill(kRowsPerPattern - 1);
  song.instrumentTable.fill(0);
  song.orderList.fill(0);
  song.defaultPan.fill(kCentre);
}

// Enabled PCM channels take consecutive internal channels.
void mapChannels(ModulePlayer& p, S3mWork& work) {
  const Memory& m = p.machine.memory();
  SongHeader& song = p.song;
  work.channelMap.fill(s3m::kUnmapped);
  SkippedChannels& skipped = p.loader.skippedChannels;
  skipped = {};
  std::uint8_t next = 0;
  for (std::uint32_t ch = 0; ch < kMaxChannels; ++ch) {
    const std::uint8_t setting = m.read8(p.loader.headerBuffer + s3m_header::kChannelSettings + ch);
    if (setting & kChannelDisabled) {
      if (setting != kChannelUnused) ++skipped.disabled;
      continue;
    }
    if (setting & kChannelAdlib) {
      ++skipped.fm;
      continue;
    }
    work.channelMap[ch] = next;
    song.defaultPan[next] = !song.panningEnabled ? kCentre : (setting & kChannelRight) ? kRight : kLeft;
    ++next;
  }
  song.fileChannelCount = next;
}

// The first 96 bytes; false when the counts pass what the song can hold.
bool readSongHeader(ModulePlayer& p, S3mWork& work) {
  namespace sh = s3m_header;
  Memory& m = p.machine.memory();
  const std::uint32_t h = p.loader.headerBuffer;
  SongHeader& song = p.song;
  // The front end's first read put these bytes here already; a failed read
  // leaves them as they were. A file that ends inside them has no header to
  // convert.
  if (seekModule(p, 0)) readModule(p, h, sh::kSize);
  if (p.loader.headerBytes < sh::kSize) {
    p.loader.loadStatus = kReadFailing;
    return false;
  }

  S3mLists& lists = work.lists;
  lists.orderCount = m.read16(h + sh::kOrderCount);
  lists.instrumentCount = m.read16(h + sh::kInstrumentCount);
  lists.patternCount = m.read16(h + sh::kPatternCount);
  if (lists.orderCount > kMaxOrders || lists.instrumentCount > kMaxInstruments ||
      lists.patternCount > kMaxPatterns) {
    p.loader.loadStatus = kNotRecognised;
    return false;
  }
  m.copyOut(h + sh::kTitle, song.songName.data(), kSongNameSize);
  song.instrumentCount = lists.instrumentCount;
  song.initialGlobalVolume = std::min(m.read8(h + sh::kGlobalVolume), kMaxVolume);
  song.initialSpeed = m.read8(h + sh::kSpeed);
  const std::uint8_t tempo = m.read8(h + sh::kTempo);
  song.initialBpm = tempo <= 32 ? 127 : tempo;
  song.panningEnabled = (m.read8(h + sh::kMasterVolume) & sh::kStereo) ? 1 : 0;
  lists.panValuesPresent = m.read8(h + sh::kDefaultPanFlag) == sh::kPanValuesPresent;

  const std::uint16_t flags = m.read16(h + sh::kFlags);
  const bool amiga = flags & sh::kAmigaLimits;
  song.maxPeriod = amiga ? 3424 : 27392;
  song.minPeriod = amiga ? 453 : 4;
  song.fastVolumeSlides = ((flags & sh::kFastSlides) || m.read16(h + sh::kTrackerVersion) == sh::kFastSlidesVersion);
  mapChannels(p, work);
  return true;
}

void takeOrders(SongHeader& song, std::span<const std::uint8_t> orders) {
  std::uint16_t n = 0;
  std::uint8_t highest = 0;
  for (std::uint8_t order : orders) {
    if (order == kOrderEnd) break;
    if (order == kOrderSkip) continue;
    song.orderList[n++] = order;
    highest = std::max(highest, order);
  }
  song.songLength = n;
  song.patternsReferenced = n ? static_cast<std::uint16_t>(highest + 1) : 0;
}

// The orders, both pointer lists and the pan values, in one read. A list
// of the largest song is longer than the header buffer, so it goes to the
// TransferBuffer and is taken from there before anything else lands in it.
void readLists(ModulePlayer& p, S3mWork& work) {
  Memory& m = p.machine.memory();
  SongHeader& song = p.song;
  S3mLists& lists = work.lists;
  const std::uint32_t orders = kTransfer;
  const std::uint32_t instruments = orders + lists.orderCount;
  const std::uint32_t patterns = instruments + 2u * lists.instrumentCount;
  const std::uint32_t pans = patterns + 2u * lists.patternCount;
  const std::uint32_t size = pans - kTransfer + (lists.panValuesPresent ? std::uint32_t{kMaxChannels} : 0u);
  // What a failed read does not reach stays zero: no orders, no pans.
  std::fill_n(m.span(kTransfer, size).begin(), size, std::uint8_t{0});
  if (seekModule(p, s3m_header::kSize)) readModule(p, kTransfer, size);

  takeOrders(song, m.span(orders, lists.orderCount));
  for (std::uint32_t i = 0; i < lists.instrumentCount; ++i) lists.instrumentPointers[i] = m.read16(instruments + 2 * i);
  for (std::uint32_t i = 0; i < lists.patternCount; ++i) lists.patternPointers[i] = m.read16(patterns + 2 * i);
  if (!lists.panValuesPresent) return;
  // The pan values are by S3M channel and go to the channel it plays on.
  for (std::uint32_t ch = 0; ch < kMaxChannels; ++ch) {
    const std::uint8_t pan = m.read8(pans + ch);
    const std::uint8_t internal = work.channelMap[ch];
    if ((pan & kPanGiven) && internal != s3m::kUnmapped) {
      song.defaultPan[internal] = static_cast<std::uint8_t>(kPanGiven | (pan & 0x0F));
    }
  }
}

// --- instruments

// The sample record of the instrument header in the TransferBuffer. Its
// data position waits in cardAddress, its loop end in sampleEnd, until the
// sample phase. Lengths and positions are taken whole, so a sample past
// 64 KB or behind the first megabyte of the file is read as it stands.
SampleRecord sampleRecordFromHeader(const Memory& m) {
  namespace si = s3m_instrument;
  SampleRecord s;
  const std::uint32_t pointer = std::uint32_t{m.read8(kTransfer + si::kDataPointerHigh)} << 16 |
                                m.read16(kTransfer + si::kDataPointer);
  s.cardAddress = pointer * 16;
  s.sampleLength = m.read32(kTransfer + si::kLength);
  s.loopStart = m.read32(kTransfer + si::kLoopStart);
  s.sampleEnd = m.read32(kTransfer + si::kLoopEnd);
  s.loopMode = (m.read8(kTransfer + si::kFlags) & si::kLoopFlag) ? kLoopForward : kLoopNone;
  // A loop that is empty, or starts where the data have ended, plays nothing:
  // the sample plays once. A loop end past the data is cut to the data's end
  // in the sample phase.
  if (s.loopStart >= s.sampleEnd || s.loopStart >= s.sampleLength) s.loopMode = kLoopNone;
  s.defaultVolume = std::min(m.read8(kTransfer + si::kVolume), kMaxVolume);
  s.c4Rate = static_cast<std::uint16_t>(std::min<std::uint32_t>(m.read32(kTransfer + si::kC4Rate), 0xFFFF));
  s.periodFactor = periodFactorFor(s.c4Rate);
  s.sampleWidth = kWidth8;
  s.muted = 0;
  s.samplePan = 128;
  s.relativeNote = 0;
  return s;
}

// One instrument at the store cursor. False when the conversion must stop.
bool convertInstrument(ModulePlayer& p, const S3mWork& work, std::uint16_t i, StoreCursor& store) {
  namespace si = s3m_instrument;
  Memory& m = p.machine.memory();
  std::fill_n(m.span(kTransfer, si::kSize).begin(), si::kSize, std::uint8_t{0});
  // Pointer 0 is an empty instrument: the song header is no instrument header.
  const std::uint16_t pointer = work.lists.instrumentPointers[i];
  if (pointer != 0 && seekModule(p, paragraphs(pointer))) readModule(p, kTransfer, si::kSize);
  const bool hasSample = m.read8(kTransfer + si::kType) == si::kSampleType;
  const std::uint32_t size = instrumentRecordSize(false, hasSample ? 1 : 0);
  if (size > store.room()) {
    p.loader.loadStatus = kOutOfMemory;
    return false;
  }
  const std::uint32_t at = store.position;
  p.song.instrumentTable[i] = at;
  InstrumentRecord head;
  m.copyOut(kTransfer + si::kName, head.name.data(), si::kNameSize);
  head.hasEnvelopes = 0;
  head.sampleCount = hasSample ? 1 : 0;
  writeInstrumentHead(m, at, head);
  if (hasSample) writeSampleRecord(m, at + kInstrumentHeadSize, sampleRecordFromHeader(m));
  store.position += size;
  return true;
}

bool convertInstruments(ModulePlayer& p, const S3mWork& work) {
  LoaderState& l = p.loader;
  l.instrumentStore = allocateLargestBlock(p);
  StoreCursor store = storeCursor(l.instrumentStore);
  const std::uint32_t start = store.position;
  bool ok = true;
  for (std::uint16_t i = 0; i < work.lists.instrumentCount && ok; ++i) ok = convertInstrument(p, work, i, store);
  l.instrumentStoreSize = store.position - start;
  if (ok) shrinkBlock(p, l.instrumentStore, l.instrumentStoreSize);
  return ok;
}

// --- patterns

// Row ends in the packed data, up to the 64 a pattern has.
std::uint16_t rowEnds(std::span<const std::uint8_t> data) {
  s3m::ChannelMap none;
  none.fill(s3m::kUnmapped);
  RowBuffer scratch;
  std::size_t pos = 0;
  std::uint16_t rows = 0;
  while (rows < kRowsPerPattern && readS3mRow(data, pos, none, scratch)) ++rows;
  return rows;
}

// Packs the 64 rows of the pattern data in the TransferBuffer. Where the
// data end before the 64th row, the rows that are missing are empty.
bool packPattern(ModulePlayer& p, S3mWork& work, std::uint32_t bytes, StoreCursor& store) {
  const auto data = p.machine.memory().span(kTransfer, bytes);
  std::size_t pos = 0;
  p.rowBuffer.clear();
  for (std::uint16_t r = 0; r < kRowsPerPattern; ++r) {
    readS3mRow(data, pos, work.channelMap, p.rowBuffer);
    convertS3mRow(p.rowBuffer, work.remembered);
    if (!packRow(p.machine.memory(), p.rowBuffer, store, p.song.channelCount)) return false;
  }
  return true;
}

// The pattern's data into the TransferBuffer: the bytes there to parse, or
// nothing when the packed data could not be read. Packed data that end
// before their 64th row go on in the bytes the file holds behind them, as
// trackers read them, within a window of the largest pattern's size.
std::optional<std::uint32_t> readPatternData(ModulePlayer& p, std::uint16_t length) {
  const std::uint32_t packed = length > kPackedLengthWord ? length - kPackedLengthWord : 0;
  if (!readModule(p, kTransfer, packed)) return std::nullopt;
  if (rowEnds(p.machine.memory().span(kTransfer, packed)) == kRowsPerPattern) return packed;
  return packed + readModuleUpTo(p, kTransfer + packed, kMaxPackedLength - packed);
}

// One pattern. False when the conversion must stop (its status is set).
bool convertPattern(ModulePlayer& p, S3mWork& work, std::uint16_t pattern, StoreCursor& store) {
  Memory& m = p.machine.memory();
  p.song.patternTable[pattern] = 0;
  // Pointer 0 is an empty pattern.
  const std::uint16_t pointer = work.lists.patternPointers[pattern];
  if (pointer == 0 || !seekModule(p, paragraphs(pointer))) return true;
  if (!readModule(p, kTransfer, kPackedLengthWord)) return true;
  const std::uint16_t length = m.read16(kTransfer);
  if (length > kMaxPackedLength) return true;  // dropped: plays as empty rows
  // Data that did not arrive are not converted: the pattern stays empty.
  const std::optional<std::uint32_t> bytes = readPatternData(p, length);
  if (!bytes) return true;
  if (store.room() == 0) {
    p.loader.loadStatus = kOutOfMemory;
    return false;
  }
  p.song.patternTable[pattern] = store.position;
  if (!packPattern(p, work, *bytes, store)) {
    p.loader.loadStatus = kOutOfMemory;
    return false;
  }
  return true;
}

bool convertPatterns(ModulePlayer& p, S3mWork& work) {
  LoaderState& l = p.loader;
  p.song.channelCount = 0;
  work.remembered.fill(0);
  l.patternStore = allocateLargestBlock(p);
  StoreCursor store = storeCursor(l.patternStore);
  const std::uint32_t start = store.position;
  bool ok = true;
  for (std::uint16_t pattern = 0; pattern < work.lists.patternCount && ok; ++pattern) {
    ok = convertPattern(p, work, pattern, store);
  }
  l.patternStoreSize = store.position - start;
  if (ok) shrinkBlock(p, l.patternStore, l.patternStoreSize);
  return ok;
}

// --- sample data

// Reads one block (a whole 64 KB in two halves, as one DOS read carries at
// most 65535 bytes).
bool readBlock(ModulePlayer& p, std::uint32_t size) {
  constexpr std::uint32_t kHalf = kTransferBufferSize / 2;
  if (size == kTransferBufferSize) return readModule(p, kTransfer, kHalf) && readModule(p, kTransfer + kHalf, kHalf);
  return readModule(p, kTransfer, size);
}

// The data of one sample: read through whole, the part up to sampleEnd sent
// to the card as unsigned 8-bit values.
void uploadSample(ModulePlayer& p, std::uint64_t filePosition, const SampleRecord& s) {
  if (!seekModule(p, filePosition)) return;
  const bool placed = s.cardAddress != kNoPlace;
  std::uint32_t left = s.sampleLength;
  std::uint32_t sent = 0;
  while (left > 0) {
    const std::uint32_t size = std::min(left, kTransferBufferSize);
    left -= size;
    if (!readBlock(p, size)) return;  // the file has ended: the rest stays as the card held it
    const std::uint32_t count = placed && sent < s.sampleEnd ? std::min(size, s.sampleEnd - sent) : 0;
    if (count == 0) continue;
    if (!uploadBlock(p, s.cardAddress + sent, count, false, true)) {
      if (p.loader.loadStatus == kLoaded) p.loader.loadStatus = kReadFailing;
      return;
    }
    sent += count;
  }
}

void convertSamples(ModulePlayer& p) {
  Memory& m = p.machine.memory();
  // The block that takes in the TransferBuffer's memory is held, unused, so
  // nothing else is given that memory while the data pass through it.
  MemoryBlock held = allocateLargestBlock(p);
  for (std::uint16_t i = 0; i < p.song.instrumentCount; ++i) {
    const std::uint32_t at = sampleRecordAddress(m, p.song, i, 0);
    if (at == 0) continue;
    SampleRecord s = readSampleRecord(m, at);
    const std::uint64_t filePosition = s.cardAddress;
    const std::uint32_t loopEnd = s.sampleEnd;
    s.sampleEnd = (s.loopMode != kLoopNone && s.sampleLength >= loopEnd) ? loopEnd : s.sampleLength;
    placeLinearSample(p, s);
    writeSampleRecord(m, at, s);
    uploadSample(p, filePosition, s);
  }
  freeBlock(p, held);
}

void addEndPosition(ModulePlayer& p) { p.song.moduleByteSize += filePosition(p); }

}  // namespace

void convertS3m(ModulePlayer& p) {
  S3mWork work;
  setFixedValues(p);
  if (!readSongHeader(p, work)) return;
  readLists(p, work);
  // A patterns-only load keeps the instruments of the load before it.
  if (!p.loader.patternsOnly && !convertInstruments(p, work)) return;
  if (!convertPatterns(p, work)) return;
  prepareCard(p);
  if (!p.loader.patternsOnly && p.song.instrumentCount > 0) convertSamples(p);
  addEndPosition(p);
}

}  // namespace zv::player
