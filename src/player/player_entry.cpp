// The song and sample queries: the loaded song's header and the records in
// its InstrumentStore, read without the engine.
#include "player/player_entry.h"

#include <numeric>
#include <optional>

#include "player/module_player.h"

namespace zv::player {
namespace {

// An address of 0 from sampleRecordAddress means that the song has no such record. It becomes
// nullopt here, before readSampleRecord could decode whatever bytes lie at linear address 0. The
// record is read from the machine's memory again on each call, so nothing is cached between two
// queries.
std::optional<SampleRecord> sampleOf(const ModulePlayer& p, std::uint16_t instrument, std::uint16_t sample) {
  const std::uint32_t at = sampleRecordAddress(p.machine.memory(), p.song, instrument, sample);
  if (at == 0) return std::nullopt;
  return readSampleRecord(p.machine.memory(), at);
}

// The caller names T, and Field is deduced from the pointer to member, so one body serves fields
// of different types. The cast gives the getter's own width. A missing record gives T{0}, which
// the caller can't tell from a stored 0.
template <class T, class Field>
T sampleField(const ModulePlayer& p, std::uint16_t instrument, std::uint16_t sample, Field field) {
  const auto s = sampleOf(p, instrument, sample);
  return s ? static_cast<T>((*s).*field) : T{0};
}

}  // namespace

// The reference leads into the player's own header, so it must not outlive the player.
const std::array<char, kSongNameSize>& GetSongName(const ModulePlayer& p) { return p.song.songName; }
std::uint8_t GetFormat(const ModulePlayer& p) { return p.song.formatCode; }
std::uint16_t GetSongLength(const ModulePlayer& p) { return p.song.songLength; }
std::uint16_t GetPatternsReferenced(const ModulePlayer& p) { return p.song.patternsReferenced; }
std::uint16_t GetInstrumentCount(const ModulePlayer& p) { return p.song.instrumentCount; }
std::uint16_t GetFileChannelCount(const ModulePlayer& p) { return p.song.fileChannelCount; }
std::uint16_t GetChannelCount(const ModulePlayer& p) { return p.song.channelCount; }
std::uint16_t GetRestartPosition(const ModulePlayer& p) { return p.song.restartPosition; }
std::uint32_t GetPatternStoreSize(const ModulePlayer& p) { return p.loader.patternStoreSize; }
std::uint32_t GetInstrumentStoreSize(const ModulePlayer& p) { return p.loader.instrumentStoreSize; }
// The start value fixes the type of the sum: with a plain 0 the banks would be added up as int.
std::uint32_t GetCardMemoryUsed(const ModulePlayer& p) {
  return std::accumulate(p.song.cardBankFill.begin(), p.song.cardBankFill.end(), std::uint32_t{0});
}
std::uint32_t GetModuleSize(const ModulePlayer& p) { return p.song.moduleByteSize; }
std::uint16_t GetRefusedModChannels(const ModulePlayer& p) { return p.loader.refusedModChannels; }
SkippedChannels GetSkippedChannels(const ModulePlayer& p) { return p.loader.skippedChannels; }

// emptyName is the address of the one zero byte that the ModulePlayer constructor reserves. A
// caller can read a name there without a check first, but no further field of a record, since only
// that byte is reserved.
std::uint32_t GetInstrument(const ModulePlayer& p, std::uint16_t instrument) {
  const std::uint32_t at = instrumentAddress(p.song, instrument);
  return at ? at : p.loader.emptyName;
}

// The address is tested before the read, as in sampleOf; an instrument that isn't there counts as
// one without samples.
std::uint8_t GetSampleCount(const ModulePlayer& p, std::uint16_t instrument) {
  const std::uint32_t at = instrumentAddress(p.song, instrument);
  return at ? readInstrumentHead(p.machine.memory(), at).sampleCount : 0;
}

// A bad instrument and a bad sample index end at the same empty name.
std::uint32_t GetSample(const ModulePlayer& p, std::uint16_t instrument, std::uint16_t sample) {
  const std::uint32_t at = sampleRecordAddress(p.machine.memory(), p.song, instrument, sample);
  return at ? at : p.loader.emptyName;
}

// This and the getters below look the record up afresh through sampleField. Where 0 is also a
// valid value, GetSampleCount tells whether the index exists.
std::uint32_t GetSampleLength(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint32_t>(p, i, s, &SampleRecord::sampleLength);
}
std::uint16_t GetSampleRate(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint16_t>(p, i, s, &SampleRecord::c4Rate);
}
std::uint8_t GetSampleVolume(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint8_t>(p, i, s, &SampleRecord::defaultVolume);
}
std::uint8_t GetSamplePan(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint8_t>(p, i, s, &SampleRecord::samplePan);
}
std::uint8_t GetSampleLoopMode(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint8_t>(p, i, s, &SampleRecord::loopMode);
}
std::uint32_t GetSampleLoopStart(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint32_t>(p, i, s, &SampleRecord::loopStart);
}
std::uint32_t GetSampleEnd(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint32_t>(p, i, s, &SampleRecord::sampleEnd);
}
std::uint8_t GetSampleWidth(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint8_t>(p, i, s, &SampleRecord::sampleWidth);
}
// A missing sample reads the same as one whose muted field is 0.
std::uint8_t GetSampleMuted(const ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  return sampleField<std::uint8_t>(p, i, s, &SampleRecord::muted);
}

}  // namespace zv::player
