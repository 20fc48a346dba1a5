// The XM song header and patterns; the instruments and samples are in
// xm_instruments.cpp.
#include "player/loader/xm_loader.h"

#include <algorithm>

#include "player/loader/loader_dos.h"
#include "player/loader/sample_upload.h"
#include "player/loader/xm_instruments.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// Offsets in the module's first bytes (the header buffer).
namespace xm_header {
constexpr std::uint32_t kName = 17;
constexpr std::uint32_t kNameSize = 20;
constexpr std::uint32_t kVersion = 58;
constexpr std::uint32_t kHeaderSize = 60;  // counted from here: the patterns start at 60 + header size
constexpr std::uint32_t kSongLength = 64;
constexpr std::uint32_t kRestart = 66;
constexpr std::uint32_t kChannels = 68;
constexpr std::uint32_t kPatterns = 70;
constexpr std::uint32_t kInstruments = 72;
constexpr std::uint32_t kFlags = 74;
constexpr std::uint32_t kTempo = 76;
constexpr std::uint32_t kBpm = 78;
constexpr std::uint32_t kOrders = 80;
}  // namespace xm_header

// The pattern header, after its u32 length: these offsets count from the
// header's start, so the bytes read into the TransferBuffer begin at 4.
namespace xm_pattern {
constexpr std::uint32_t kRows = 5;
constexpr std::uint32_t kPackedSize = 7;
constexpr std::uint32_t kMinLength = 9;
}  // namespace xm_pattern

constexpr std::uint16_t kMinVersion = 0x0104;
constexpr std::uint32_t kTransfer = memory_map::kTransferBuffer;

struct XmCounts {
  std::uint32_t headerSize = 0;
  std::uint16_t patterns = 0;
  std::uint16_t instruments = 0;
};

// The header's BPM is a word. 0 gives no tempo at all: the song starts at
// the usual 125, as a speed of 0 starts at 6. Above 255 it is more than the
// player's byte holds: 255, the nearest it can play, rather than the word's
// low byte (256 would be 0).
std::uint8_t headerBpm(std::uint16_t word) {
  constexpr std::uint8_t kNoTempoBpm = 125;
  if (word == 0) return kNoTempoBpm;
  return static_cast<std::uint8_t>(std::min<std::uint16_t>(word, 0xFF));
}

// A header whose counts the song representation cannot hold is refused; a
// song of no channels has nothing to play.
bool withinLimits(std::uint16_t songLength, std::uint16_t channels, std::uint16_t patterns,
                  std::uint16_t instruments) {
  return songLength >= 1 && songLength <= kMaxOrders && channels >= 1 && channels <= kMaxChannels &&
         patterns <= kMaxPatterns && instruments <= kMaxInstruments;
}

void setFixedValues(SongHeader& song) {
  song.initialGlobalVolume = 64;
  song.maxPeriod = 27392;
  song.minPeriod = 4;
  song.panningEnabled = 1;
  song.fastVolumeSlides = 0;
  song.portaKeepsSample = 1;
  song.offsetPastEndSilences = 1;
  song.tempoMode = 0;
  song.cardBankFill.fill(0);
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) song.defaultPan[ch] = kAmigaPanPattern[ch % 4];
  // Patterns the file does not hold play as 64 empty rows.
  song.patternTable.fill(0);
  song.patternLastRow.fill(63);
}

// Song header from the header buffer; false when the file is refused.
bool readSongHeader(ModulePlayer& p, XmCounts& counts) {
  const Memory& m = p.machine.memory();
  const std::uint32_t h = p.loader.headerBuffer;
  SongHeader& song = p.song;
  // The header is taken from the header buffer, which holds fewer bytes
  // than asked for when the file is that short.
  auto held = [&](std::uint32_t bytes) {
    if (p.loader.headerBytes >= bytes) return true;
    p.loader.loadStatus = kReadFailing;
    return false;
  };
  if (!held(xm_header::kOrders)) return false;
  if (m.read16(h + xm_header::kVersion) < kMinVersion) {
    p.loader.loadStatus = kXmTooOld;
    return false;
  }
  const std::uint16_t songLength = m.read16(h + xm_header::kSongLength);
  const std::uint16_t channels = m.read16(h + xm_header::kChannels);
  counts.patterns = m.read16(h + xm_header::kPatterns);
  counts.instruments = m.read16(h + xm_header::kInstruments);
  counts.headerSize = m.read32(h + xm_header::kHeaderSize);
  if (!withinLimits(songLength, channels, counts.patterns, counts.instruments)) {
    p.loader.loadStatus = kNotRecognised;
    return false;
  }
  if (!held(xm_header::kOrders + songLength)) return false;

  setFixedValues(song);
  p.loader.instrumentStoreSize = 0;
  song.songName.fill(0);
  m.copyOut(h + xm_header::kName, song.songName.data(), xm_header::kNameSize);
  song.songLength = songLength;
  song.fileChannelCount = channels;
  song.instrumentCount = counts.instruments;
  song.linearFrequencies = m.read16(h + xm_header::kFlags) & 1;
  song.initialSpeed = m.read8(h + xm_header::kTempo);
  song.initialBpm = headerBpm(m.read16(h + xm_header::kBpm));

  song.orderList.fill(0);
  m.copyOut(h + xm_header::kOrders, song.orderList.data(), songLength);
  const auto orders = std::span(song.orderList).first(songLength);
  song.patternsReferenced = static_cast<std::uint16_t>(*std::max_element(orders.begin(), orders.end()) + 1);
  // The order list has no entry at or past its length to continue from.
  const std::uint16_t restart = m.read16(h + xm_header::kRestart);
  song.restartPosition = restart < songLength ? restart : 0;
  return true;
}

// Packs one pattern's rows from its packed data in the TransferBuffer.
bool packPattern(ModulePlayer& p, std::uint16_t rows, std::uint16_t packedSize, StoreCursor& store) {
  const auto data = p.machine.memory().span(kTransfer, packedSize);
  std::size_t pos = 0;
  for (std::uint16_t r = 0; r < rows; ++r) {
    for (std::uint16_t ch = 0; ch < p.song.fileChannelCount; ++ch) {
      p.rowBuffer.cells[ch] = decodeXmCell(data, pos, p.speedOnlyF);
    }
    if (!packRow(p.machine.memory(), p.rowBuffer, store, p.song.channelCount)) return false;
  }
  return true;
}

// One pattern: its header, then its packed data. False when the conversion
// must stop (its status is set).
bool convertPattern(ModulePlayer& p, std::uint16_t pattern, StoreCursor& store) {
  Memory& m = p.machine.memory();
  LoaderState& l = p.loader;
  if (!readModule(p, kTransfer, 4)) return false;
  const std::uint32_t length = m.read32(kTransfer);
  // The header must reach its packed-size field and fit the TransferBuffer.
  if (length < xm_pattern::kMinLength || length > kTransferBufferSize) {
    l.loadStatus = kNotRecognised;
    return false;
  }
  if (!readModule(p, kTransfer + 4, length - 4)) return false;
  const std::uint16_t rows = m.read16(kTransfer + xm_pattern::kRows);
  const std::uint16_t packedSize = m.read16(kTransfer + xm_pattern::kPackedSize);
  if (rows < 1 || rows > kMaxRows) {
    l.loadStatus = kNotRecognised;
    return false;
  }
  p.song.patternLastRow[pattern] = static_cast<std::uint8_t>(rows - 1);
  p.song.patternTable[pattern] = 0;
  if (packedSize == 0) return true;  // every row empty
  if (!readModule(p, kTransfer, packedSize)) return false;
  if (pattern >= p.song.patternsReferenced) return true;  // the order list never names it

  // A store that reaches the TransferBuffer (or its block's end) is full.
  if (store.room() == 0) {
    l.loadStatus = kOutOfMemory;
    return false;
  }
  p.song.patternTable[pattern] = store.position;
  if (!packPattern(p, rows, packedSize, store)) {
    l.loadStatus = kOutOfMemory;
    return false;
  }
  return true;
}

bool convertPatterns(ModulePlayer& p, const XmCounts& counts) {
  LoaderState& l = p.loader;
  if (!seekModule(p, std::uint64_t{xm_header::kHeaderSize} + counts.headerSize)) return false;
  p.song.channelCount = 0;
  l.patternStore = allocateLargestBlock(p);
  StoreCursor store = storeCursor(l.patternStore);
  l.patternStoreSize = 0;
  p.rowBuffer.clear();
  for (std::uint16_t pattern = 0; pattern < counts.patterns; ++pattern) {
    const bool ok = convertPattern(p, pattern, store);
    l.patternStoreSize = store.position - (l.patternStore.segment ? l.patternStore.start() : 0);
    if (!ok) return false;
  }
  shrinkBlock(p, l.patternStore, l.patternStoreSize);
  return true;
}

void addEndPosition(ModulePlayer& p) { p.song.moduleByteSize += filePosition(p); }

}  // namespace

void convertXm(ModulePlayer& p) {
  XmCounts counts;
  if (!readSongHeader(p, counts)) return;
  if (!convertPatterns(p, counts)) return;
  prepareCard(p);
  if (p.loader.patternsOnly || counts.instruments == 0) return addEndPosition(p);
  if (!convertXmInstruments(p, counts.instruments)) return;
  addEndPosition(p);
}

}  // namespace zv::player
