#pragma once
// What a load left in the player, gathered through the player's getters and
// written for people (--info) or as one JSON object for tools (--info --json).
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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
  std::uint16_t songLength = 0;
  std::uint16_t restartPosition = 0;
  std::uint16_t patternsReferenced = 0;
  std::uint16_t instrumentCount = 0;
  std::uint32_t moduleByteSize = 0;
  std::uint32_t patternStoreSize = 0;
  std::uint32_t instrumentStoreSize = 0;
  std::uint32_t cardMemoryUsed = 0;
  std::vector<InstrumentReport> instruments;
};

SongReport reportSong(const zv::player::ModulePlayer& player, std::uint16_t status);

void writeText(std::ostream& out, const std::string& file, const SongReport& song);
void writeJson(std::ostream& out, const SongReport& song);
// The object a failed load gives tools: its status and the message.
void writeJsonFailure(std::ostream& out, std::uint16_t status, std::uint8_t formatCode = 0);

}  // namespace gf1play
