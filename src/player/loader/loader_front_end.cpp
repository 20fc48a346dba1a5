#include "player/loader/loader_front_end.h"

#include <algorithm>
#include <cstring>

#include "player/engine/player_start.h"
#include "player/loader/loader_dos.h"
#include "player/loader/mod_loader.h"
#include "player/loader/s3m_loader.h"
#include "player/loader/sample_upload.h"
#include "player/loader/xm_loader.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// A signature counts only where the file's bytes reach all of it.
bool bytesAre(std::span<const std::uint8_t> held, std::size_t at, std::string_view text) {
  return at + text.size() <= held.size() && std::memcmp(held.data() + at, text.data(), text.size()) == 0;
}

// The part of the header that describes instruments: what a patterns-only
// load keeps of the earlier song.
struct InstrumentSide {
  MemoryBlock store;
  std::uint32_t storeSize = 0;
  std::uint16_t instrumentCount = 0;
  std::array<std::uint32_t, kMaxInstruments> instrumentTable{};
  std::array<std::uint32_t, 4> cardBankFill{};
};

InstrumentSide takeInstrumentSide(const ModulePlayer& p) {
  return {p.loader.instrumentStore, p.loader.instrumentStoreSize, p.song.instrumentCount, p.song.instrumentTable,
          p.song.cardBankFill};
}

void putInstrumentSide(ModulePlayer& p, const InstrumentSide& side) {
  p.loader.instrumentStore = side.store;
  p.loader.instrumentStoreSize = side.storeSize;
  p.song.instrumentCount = side.instrumentCount;
  p.song.instrumentTable = side.instrumentTable;
  p.song.cardBankFill = side.cardBankFill;
}

void releasePatternStore(ModulePlayer& p) {
  freeBlock(p, p.loader.patternStore);
  p.loader.patternStoreSize = 0;
  p.song.patternTable.fill(0);
  p.nextRow = {};
}

void releaseInstrumentStore(ModulePlayer& p) {
  freeBlock(p, p.loader.instrumentStore);
  p.loader.instrumentStoreSize = 0;
  p.song.instrumentTable.fill(0);
  p.song.instrumentCount = 0;
}

// The name closed by a zero for DOS, in the player's name buffer.
void putName(ModulePlayer& p, std::string_view name) {
  name = name.substr(0, kNameBufferSize - 1);
  Memory& memory = p.machine.memory();
  memory.copyIn(p.loader.nameBuffer, name.data(), static_cast<std::uint32_t>(name.size()));
  memory.write8(p.loader.nameBuffer + static_cast<std::uint32_t>(name.size()), 0);
}

void runConverter(ModulePlayer& p, const Recognised& module) {
  switch (module.format) {
    case ModuleFormat::Xm:
      p.song.formatCode = kFormatXm;
      convertXm(p);
      break;
    case ModuleFormat::Mod:
      p.song.fileChannelCount = module.modChannels;
      p.song.formatCode = kFormatMod;
      convertMod(p, kModOrderTable);
      break;
    case ModuleFormat::S3m:
      p.song.formatCode = kFormatS3m;
      convertS3m(p);
      break;
    case ModuleFormat::Unknown:
      p.song.formatCode = kFormatNone;
      p.loader.refusedModChannels = module.tooManyModChannels;
      // A file too short to hold a MOD signature, with no other signature,
      // is taken for a module cut short.
      p.loader.loadStatus = p.loader.headerBytes < kHeaderBufferSize ? kReadFailing : kNotRecognised;
      break;
  }
}

// The module's first bytes, as many as the file holds up to the buffer's
// size. The rest of the buffer is cleared, so that nothing of an earlier
// file is taken for this one's.
void readHeaderBlock(ModulePlayer& p) {
  LoaderState& l = p.loader;
  const auto header = p.machine.memory().span(l.headerBuffer, kHeaderBufferSize);
  std::fill(header.begin(), header.end(), std::uint8_t{0});
  l.headerBytes = readModuleUpTo(p, l.headerBuffer, kHeaderBufferSize);
}

void readAndConvert(ModulePlayer& p) {
  LoaderState& l = p.loader;
  seekModule(p, 0);
  p.song.moduleByteSize = 0u - l.baseOffset;
  if (l.loadStatus == kLoaded) readHeaderBlock(p);
  if (l.loadStatus != kLoaded) return;
  runConverter(p, recogniseModule(p.machine.memory().span(l.headerBuffer, l.headerBytes)));
}

void cleanUp(ModulePlayer& p) {
  LoaderState& l = p.loader;
  if (l.loadStatus == kLoaded) return;
  p.song.moduleByteSize = 0;
  if (l.loadStatus == kReadFailing) {
    // What was read stays in place for inspection.
    l.loadStatus = kReadError;
    return;
  }
  if (!l.patternsOnly) releaseInstrumentStore(p);
  releasePatternStore(p);
}

std::uint16_t runLoad(ModulePlayer& p, std::string_view name, std::uint16_t baseHigh, std::uint16_t baseLow,
                      bool patternsOnly) {
  LoaderState& l = p.loader;
  const InstrumentSide earlier = takeInstrumentSide(p);
  releasePatternStore(p);
  if (!patternsOnly) releaseInstrumentStore(p);
  l.loadStatus = kLoaded;
  l.headerBytes = 0;
  l.refusedModChannels = 0;
  l.skippedChannels = {};
  l.patternsOnly = patternsOnly ? 1 : 0;
  l.baseOffset = (std::uint32_t{baseHigh} << 16) | baseLow;

  putName(p, name);
  if (!openModuleFile(p)) {
    l.loadStatus = kCannotOpen;
    return l.loadStatus;
  }
  readAndConvert(p);
  if (patternsOnly) putInstrumentSide(p, earlier);
  cleanUp(p);
  closeModuleFile(p);
  if (l.loadStatus == kLoaded) sealSampleEnds(p);
  p.nextRow = {};
  return l.loadStatus;
}

}  // namespace

Recognised recogniseModule(std::span<const std::uint8_t> header) {
  // The digits of the nCHN and nnCH forms are taken as they are, without a test.
  auto digit = [&](std::size_t at) { return header[at] - '0'; };
  int modChannels = 0;
  if (bytesAre(header, 1080, "M.K.") || bytesAre(header, 1080, "M!K!") || bytesAre(header, 1080, "FLT4")) {
    modChannels = 4;
  } else if (bytesAre(header, 1080, "OCTA")) {
    modChannels = 8;
  } else if (bytesAre(header, 1081, "CHN")) {
    modChannels = digit(1080);
  } else if (bytesAre(header, 1082, "CH")) {
    modChannels = digit(1080) * 10 + digit(1081);
  }
  if (modChannels >= 1 && modChannels <= static_cast<int>(kMaxChannels)) {
    return {ModuleFormat::Mod, static_cast<std::uint16_t>(modChannels)};
  }
  if (bytesAre(header, 44, "SCRM")) return {ModuleFormat::S3m, 0};
  if (bytesAre(header, 0, "Extended Module:")) return {ModuleFormat::Xm, 0};
  Recognised none;
  if (modChannels > static_cast<int>(kMaxChannels)) none.tooManyModChannels = static_cast<std::uint16_t>(modChannels);
  return none;
}

std::uint8_t Load(ModulePlayer& player, std::string_view name, std::uint16_t baseHigh, std::uint16_t baseLow,
                  std::uint8_t dmaFlag) {
  player.upload.uploadByDma = player.card.cardDma == 0 ? 0 : dmaFlag;
  return static_cast<std::uint8_t>(runLoad(player, name, baseHigh, baseLow, false));
}

std::uint16_t LoadPatternsOnly(ModulePlayer& player, std::string_view name, std::uint16_t baseHigh,
                               std::uint16_t baseLow, std::uint8_t dmaFlag) {
  player.upload.uploadByDma = dmaFlag;
  return runLoad(player, name, baseHigh, baseLow, true);
}

void FreeSong(ModulePlayer& player) {
  StopMusic(player);
  releasePatternStore(player);
  releaseInstrumentStore(player);
}

}  // namespace zv::player
