#pragma once
// What a load left in the player, gathered through the player's getters and
// written for people (gf1play --info, the page's player).
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gf1play/subsongs.h"

namespace zv::player {
struct ModulePlayer;
}

namespace gf1play {

struct SampleReport {
  std::string name;
  std::uint32_t sampleLength = 0;
  std::uint8_t loopMode = 0;
  std::uint32_t loopStart = 0;
  std::uint32_t sampleEnd = 0;
  std::uint8_t sampleWidth = 0;
  std::uint8_t defaultVolume = 0;
  std::uint8_t samplePan = 0;
  std::uint16_t c4Rate = 0;
  std::uint8_t relativeNote = 0;
  std::uint32_t cardAddress = 0;
};

struct InstrumentReport {
  std::string name;
  std::vector<SampleReport> samples;
};

struct SongReport {
  std::uint16_t status = 0;
  std::uint8_t formatCode = 0;
  std::string songName;
  std::uint16_t fileChannelCount = 0;
  std::uint16_t channelCount = 0;
  std::uint16_t fmChannelsSkipped = 0;        // the file's FM channels, which the card cannot play
  std::uint16_t disabledChannelsSkipped = 0;  // the file's channels it marks disabled
  std::uint16_t songLength = 0;
  std::uint16_t restartPosition = 0;
  std::uint16_t patternsReferenced = 0;
  std::uint16_t instrumentCount = 0;
  std::uint32_t moduleByteSize = 0;
  std::uint32_t patternStoreSize = 0;
  std::uint32_t instrumentStoreSize = 0;
  std::uint32_t cardMemoryUsed = 0;
  std::vector<InstrumentReport> instruments;
  // The songs the order list holds (subsongs.h), when searched for.
  std::vector<Subsong> subsongs;
};

// The transpose in semitones: a signed octave in the high nibble.
int semitones(std::uint8_t relativeNote);
// A sample the placement found no room for holds the marker one past the
// card's 1 MB.
bool foundNoRoom(const SampleReport& sm);

SongReport reportSong(const zv::player::ModulePlayer& player, std::uint16_t status);

// Why the loaded song gives the card nothing to play (no channel in use),
// with what the load skipped; empty when it has a channel to play.
std::string nothingToPlay(const zv::player::ModulePlayer& player);

// A length as minutes, seconds and milliseconds: "1:24.480".
std::string lengthText(zv::Nanos length);

void writeText(std::ostream& out, const std::string& file, const SongReport& song);
}  // namespace gf1play
