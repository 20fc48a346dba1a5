/*
 * Copies what a loaded module left in the player into plain report structs, then writes such a
 * report as text for people or as JSON for tools. reportSong reads the song's fields through the
 * player's getters and walks instruments and samples, with reportSample and nameAt fetching
 * records and names from the machine's memory. The writers work from the report alone and never
 * touch the player. They share semitones and foundNoRoom, so that text and JSON agree on a
 * transpose and on which samples have no card address.
 */
#include "song_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>

#include "gf1play/song_load.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

// Reads a fixed-size name field: the full size is copied, padding included, and displayName makes
// the printable text from it. The buffer has to be sized beforehand because copyOut writes
// straight into it.
std::string nameAt(const zv::Memory& memory, std::uint32_t address, std::size_t size) {
  std::string raw(size, '\0');
  memory.copyOut(address, raw.data(), static_cast<std::uint32_t>(size));
  return displayName(raw);
}

// Both indices count from 0. The name field sits at the very start of the sample record, so the
// record's address serves as the name's address too.
SampleReport reportSample(const zp::ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  const std::uint32_t at = zp::GetSample(p, i, s);
  // The relative note and the card address are taken from the decoded record, the other numbers
  // from the getters.
  const zp::SampleRecord record = zp::readSampleRecord(p.machine.memory(), at);
  SampleReport r;
  r.name = nameAt(p.machine.memory(), at, zp::kSampleNameSize);
  r.sampleLength = zp::GetSampleLength(p, i, s);
  r.loopMode = zp::GetSampleLoopMode(p, i, s);
  r.loopStart = zp::GetSampleLoopStart(p, i, s);
  r.sampleEnd = zp::GetSampleEnd(p, i, s);
  r.sampleWidth = zp::GetSampleWidth(p, i, s);
  r.defaultVolume = zp::GetSampleVolume(p, i, s);
  r.samplePan = zp::GetSamplePan(p, i, s);
  r.c4Rate = zp::GetSampleRate(p, i, s);
  r.relativeNote = record.relativeNote;
  r.cardAddress = record.cardAddress;
  return r;
}

// The transpose in semitones: a signed octave in the high nibble.
int semitones(std::uint8_t relativeNote) {
  // A high nibble of 8 to 15 stands for -8 to -1 octaves, while the low nibble always adds
  // upwards. So 0x13 is 12 + 3 = 15 semitones, and 0xF3 is -12 + 3 = -9.
  const int octave = (relativeNote >> 4) >= 8 ? (relativeNote >> 4) - 16 : (relativeNote >> 4);
  return octave * 12 + (relativeNote & 0x0F);
}

// A sample the placement found no room for holds the marker one past the
// card's 1 MB.
bool foundNoRoom(const SampleReport& sm) { return sm.cardAddress >= 0x100000; }

// A code outside the three known formats reads as "none", so the text report can print any value.
const char* formatName(std::uint8_t code) {
  switch (code) {
    case zp::kFormatMod:
      return "MOD";
    case zp::kFormatS3m:
      return "S3M";
    case zp::kFormatXm:
      return "XM";
    default:
      return "none";
  }
}

const char* loopName(std::uint8_t mode) {
  switch (mode) {
    case zp::kLoopForward:
      return "forward";
    case zp::kLoopPingPong:
      return "ping-pong";
    default:
      return "none";
  }
}

// Any other width code counts as 8-bit.
const char* widthName(std::uint8_t width) {
  switch (width) {
    case zp::kWidth16:
      return "16-bit";
    case zp::kWidth16As8:
      return "16-bit kept as 8-bit";
    default:
      return "8-bit";
  }
}

}  // namespace

// Takes a snapshot: the strings and numbers are copied, so the report can outlive the song in the
// player. The status is passed in by the caller and stored as it is.
SongReport reportSong(const zp::ModulePlayer& p, std::uint16_t status) {
  SongReport r;
  r.status = status;
  r.formatCode = zp::GetFormat(p);
  r.songName = songTitle(p);
  r.fileChannelCount = zp::GetFileChannelCount(p);
  r.channelCount = zp::GetChannelCount(p);
  r.songLength = zp::GetSongLength(p);
  r.restartPosition = zp::GetRestartPosition(p);
  r.patternsReferenced = zp::GetPatternsReferenced(p);
  r.instrumentCount = zp::GetInstrumentCount(p);
  r.moduleByteSize = zp::GetModuleSize(p);
  r.patternStoreSize = zp::GetPatternStoreSize(p);
  r.instrumentStoreSize = zp::GetInstrumentStoreSize(p);
  r.cardMemoryUsed = zp::GetCardMemoryUsed(p);
  // The bound is the count stored just above, so the instruments listed always match the
  // instrumentCount reported.
  for (std::uint16_t i = 0; i < r.instrumentCount; ++i) {
    InstrumentReport ins;
    ins.name = nameAt(p.machine.memory(), zp::GetInstrument(p, i), zp::kInstrumentNameSize);
    const std::uint8_t samples = zp::GetSampleCount(p, i);
    for (std::uint16_t s = 0; s < samples; ++s) ins.samples.push_back(reportSample(p, i, s));
    r.instruments.push_back(std::move(ins));
  }
  return r;
}

// Writes the song's summary first, then a block for each instrument with its samples. Instruments
// and samples are numbered from 1 here, though the report's vectors count from 0.
void writeText(std::ostream& out, const std::string& file, const SongReport& s) {
  out << "File:         " << file << "\n"
      << "Format:       " << formatName(s.formatCode) << "\n"
      << "Song name:    " << s.songName << "\n"
      << "Channels:     " << s.fileChannelCount << " in the file, " << s.channelCount << " in use\n"
      << "Song length:  " << s.songLength << " orders, restart at " << s.restartPosition << ", "
      << s.patternsReferenced << " patterns referenced\n"
      << "Instruments:  " << s.instrumentCount << "\n"
      << "Module size:  " << s.moduleByteSize << " bytes\n"
      << "Stores:       " << s.patternStoreSize << " bytes of patterns, " << s.instrumentStoreSize
      << " bytes of instruments\n"
      << "Card memory:  " << s.cardMemoryUsed << " bytes\n";
  for (std::size_t i = 0; i < s.instruments.size(); ++i) {
    const InstrumentReport& ins = s.instruments[i];
    out << "\nInstrument " << i + 1 << ": \"" << ins.name << "\", " << ins.samples.size()
        << (ins.samples.size() == 1 ? " sample\n" : " samples\n");
    for (std::size_t k = 0; k < ins.samples.size(); ++k) {
      const SampleReport& sm = ins.samples[k];
      // Room enough for both cases: "no room" takes 8 bytes with its terminator, an address 7.
      char card[16];
      if (foundNoRoom(sm)) {
        std::snprintf(card, sizeof card, "no room");
      } else {
        // An address that has room is below 0x100000, so five hex digits always hold it: 0x1A40
        // prints as 01A40h.
        std::snprintf(card, sizeof card, "%05Xh", sm.cardAddress);
      }
      const int transpose = semitones(sm.relativeNote);
      // MOD and S3M samples have no names of their own: the instrument's is theirs.
      out << "  sample " << k + 1;
      // An empty name leaves out the colon and quotes as well, giving just "sample 1".
      if (!sm.name.empty()) out << ": \"" << sm.name << "\"";
      out << "\n"
          << "    " << sm.sampleLength << " bytes " << widthName(sm.sampleWidth) << ", loop " << loopName(sm.loopMode);
      // The loop start is printed only for a sample that loops, while the end applies to every
      // sample.
      if (sm.loopMode != zp::kLoopNone) out << " from " << sm.loopStart;
      // The unsigned{} conversions matter: a uint8_t sent to a stream prints as a character, so
      // volume 64 would show as "@". The plus sign is added by hand for zero and above, since a
      // negative number brings its own sign.
      out << ", end " << sm.sampleEnd << "\n"
          << "    volume " << unsigned{sm.defaultVolume} << ", pan " << unsigned{sm.samplePan} << ", C-4 at "
          << sm.c4Rate << " Hz, relative note " << (transpose >= 0 ? "+" : "") << transpose << ", card address "
          << card << "\n";
    }
  }
}

// The codes for loop mode and width stay numbers here, where the text report spells them out. A
// sample without room gets a null address, so the marker value can't be mistaken for a real one.
nlohmann::ordered_json sampleJson(const SampleReport& sm) {
  return {{"name", sm.name},
          {"sampleLength", sm.sampleLength},
          {"loopMode", sm.loopMode},
          {"loopStart", sm.loopStart},
          {"sampleEnd", sm.sampleEnd},
          {"sampleWidth", sm.sampleWidth},
          {"defaultVolume", sm.defaultVolume},
          {"samplePan", sm.samplePan},
          {"c4Rate", sm.c4Rate},
          {"relativeNote", semitones(sm.relativeNote)},
          {"cardAddress", foundNoRoom(sm) ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(sm.cardAddress)}};
}

// The names are UTF-8 already (displayName); a byte that is not would be
// replaced rather than end the report.
void dump(std::ostream& out, const nlohmann::ordered_json& j, int indent) {
  out << j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

void writeJson(std::ostream& out, const SongReport& s) {
  auto instruments = nlohmann::ordered_json::array();
  std::size_t withoutRoom = 0;
  for (const InstrumentReport& ins : s.instruments) {
    auto samples = nlohmann::ordered_json::array();
    for (const SampleReport& sm : ins.samples) {
      // The samples array starts afresh for each instrument, while the count of those without room
      // runs on over the whole song.
      samples.push_back(sampleJson(sm));
      if (foundNoRoom(sm)) ++withoutRoom;
    }
    instruments.push_back({{"name", ins.name}, {"samples", std::move(samples)}});
  }
  // The song still loaded; the JSON marks those samples with a null address.
  if (withoutRoom > 0) {
    // Sent to stderr to keep the notice out of the JSON stream.
    std::fprintf(stderr, "gf1play: %zu %s found no room in the card's 1 MB of memory (cardAddress null)\n",
                 withoutRoom, withoutRoom == 1 ? "sample" : "samples");
  }
  // The keys come out in this order, since ordered_json doesn't sort them. The instruments array
  // is moved in, so it must not be read after this.
  const nlohmann::ordered_json song = {{"status", s.status},
                                       {"formatCode", s.formatCode},
                                       {"songName", s.songName},
                                       {"fileChannelCount", s.fileChannelCount},
                                       {"channelCount", s.channelCount},
                                       {"songLength", s.songLength},
                                       {"restartPosition", s.restartPosition},
                                       {"patternsReferenced", s.patternsReferenced},
                                       {"instrumentCount", s.instrumentCount},
                                       {"moduleByteSize", s.moduleByteSize},
                                       {"patternStoreSize", s.patternStoreSize},
                                       {"instrumentStoreSize", s.instrumentStoreSize},
                                       {"cardMemoryUsed", s.cardMemoryUsed},
                                       {"instruments", std::move(instruments)}};
  dump(out, song, 2);
}

void writeJsonFailure(std::ostream& out, std::uint16_t status, std::uint8_t formatCode) {
  // The message is made from the status and the format code together. The indent of -1 writes the
  // object on a single line.
  dump(out, nlohmann::ordered_json{{"status", status}, {"error", statusMessage(status, formatCode)}}, -1);
}

}  // namespace gf1play
