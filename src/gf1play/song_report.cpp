/*
 * Collects what the player knows of a loaded module into a SongReport and prints such a report as
 * text. reportSong goes through the instruments and their samples, taking most values from the
 * player's getters and the names from the emulated machine's memory. writeText works from the
 * report alone, so the player is not needed by then. nothingToPlay asks the player directly and
 * shares the wording for skipped channels with writeText.
 */
#include "gf1play/song_report.h"

#include <cstdio>
#include <string_view>

#include "gf1play/song_load.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

// The address is one in the emulated memory. The string gets its full size first because copyOut
// writes straight into its buffer; displayName then cuts the name at its first zero.
std::string nameAt(const zv::Memory& memory, std::uint32_t address, std::size_t size) {
  std::string raw(size, '\0');
  memory.copyOut(address, raw.data(), static_cast<std::uint32_t>(size));
  return displayName(raw);
}

// The sample's address serves twice: the name is read from the start of the record there, and the
// relative note and card address come from the decoded record. The other values come from getters
// that take the instrument and sample indices, both from 0.
SampleReport reportSample(const zp::ModulePlayer& p, std::uint16_t i, std::uint16_t s) {
  const std::uint32_t at = zp::GetSample(p, i, s);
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

// A code that is neither of the two 16-bit ones reads as 8-bit.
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

std::string counted(std::uint16_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The channels a load skipped, by cause: empty when it skipped none.
std::string skippedText(std::uint16_t fm, std::uint16_t disabled) {
  // With 2 FM channels and 1 disabled this gives "2 FM channels, which the card cannot play; 1
  // channel the file marks disabled". The "; " appears only when both causes apply.
  std::string text;
  if (fm > 0) text = counted(fm, "FM channel", "FM channels") + ", which the card cannot play";
  if (disabled > 0) {
    if (!text.empty()) text += "; ";
    text += counted(disabled, "channel", "channels") + " the file marks disabled";
  }
  return text;
}

}  // namespace

// The high nibble is a signed octave and the low one the semitones above it. 13h gives 12 + 3 =
// 15; FBh gives octave 15 - 16 = -1, so -12 + 11 = -1.
int semitones(std::uint8_t relativeNote) {
  const int octave = (relativeNote >> 4) >= 8 ? (relativeNote >> 4) - 16 : (relativeNote >> 4);
  return octave * 12 + (relativeNote & 0x0F);
}

// Addresses below 100000h fit the five hex digits writeText prints; from there up the value marks
// a sample that got no place in card memory.
bool foundNoRoom(const SampleReport& sm) { return sm.cardAddress >= 0x100000; }

// The status is the caller's and is only stored. The subsongs are not filled in here, and
// writeText leaves their section out while they are empty.
SongReport reportSong(const zp::ModulePlayer& p, std::uint16_t status) {
  SongReport r;
  r.status = status;
  r.formatCode = zp::GetFormat(p);
  r.songName = songTitle(p);
  r.fileChannelCount = zp::GetFileChannelCount(p);
  r.channelCount = zp::GetChannelCount(p);
  const zp::SkippedChannels skipped = zp::GetSkippedChannels(p);
  r.fmChannelsSkipped = skipped.fm;
  r.disabledChannelsSkipped = skipped.disabled;
  r.songLength = zp::GetSongLength(p);
  r.restartPosition = zp::GetRestartPosition(p);
  r.patternsReferenced = zp::GetPatternsReferenced(p);
  r.instrumentCount = zp::GetInstrumentCount(p);
  r.moduleByteSize = zp::GetModuleSize(p);
  r.patternStoreSize = zp::GetPatternStoreSize(p);
  r.instrumentStoreSize = zp::GetInstrumentStoreSize(p);
  r.cardMemoryUsed = zp::GetCardMemoryUsed(p);
  for (std::uint16_t i = 0; i < r.instrumentCount; ++i) {
    InstrumentReport ins;
    ins.name = nameAt(p.machine.memory(), zp::GetInstrument(p, i), zp::kInstrumentNameSize);
    const std::uint8_t samples = zp::GetSampleCount(p, i);
    for (std::uint16_t s = 0; s < samples; ++s) ins.samples.push_back(reportSample(p, i, s));
    r.instruments.push_back(std::move(ins));
  }
  return r;
}

// An empty result means there is a channel to play. Otherwise skipped channels are the first
// explanation tried, then a file that has channels its patterns do not use; with neither, the bare
// sentence is returned.
std::string nothingToPlay(const zp::ModulePlayer& p) {
  if (zp::GetChannelCount(p) > 0) return {};
  std::string why = "the module has no channel this card can play";
  const zp::SkippedChannels skipped = zp::GetSkippedChannels(p);
  if (const std::string text = skippedText(skipped.fm, skipped.disabled); !text.empty()) {
    why += " (the load skipped " + text + ")";
  } else if (const std::uint16_t channels = zp::GetFileChannelCount(p); channels > 0) {
    why += " (nothing in its patterns is on its " + counted(channels, "channel", "channels") + ")";
  }
  return why;
}

std::string lengthText(zv::Nanos length) {
  // Rounds to the nearest millisecond before splitting, so that a carry reaches the minutes:
  // 59.9996 s becomes 60000 ms and prints as 1:00.000, not as 0:59 with 1000 ms.
  const long long ms = (length + 500'000) / 1'000'000;
  char text[32];
  // 83456 ms prints as 1:23.456. Minutes do not roll over into hours: one hour is 60:00.000.
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60'000, ms / 1000 % 60, ms % 1000);
  return text;
}

void writeText(std::ostream& out, const std::string& file, const SongReport& s) {
  out << "File:         " << file << "\n"
      << "Format:       " << formatName(s.formatCode) << "\n"
      << "Song name:    " << s.songName << "\n"
      << "Channels:     " << s.fileChannelCount << " in the file, " << s.channelCount << " in use\n";
  if (const std::string skipped = skippedText(s.fmChannelsSkipped, s.disabledChannelsSkipped); !skipped.empty()) {
    out << "Skipped:      " << skipped << "\n";
  }
  out << "Song length:  " << s.songLength << " orders, restart at " << s.restartPosition << ", "
      << s.patternsReferenced << " patterns referenced\n"
      << "Instruments:  " << s.instrumentCount << "\n"
      << "Module size:  " << s.moduleByteSize << " bytes\n"
      << "Stores:       " << s.patternStoreSize << " bytes of patterns, " << s.instrumentStoreSize
      << " bytes of instruments\n"
      << "Card memory:  " << s.cardMemoryUsed << " bytes\n";
  // For a song that did not end, the length is only how far it was followed before the cap, hence
  // the note behind it.
  if (!s.subsongs.empty()) {
    out << "Subsongs:     " << s.subsongs.size() << "\n";
    for (std::size_t k = 0; k < s.subsongs.size(); ++k) {
      const Subsong& song = s.subsongs[k];
      out << "  " << k + 1 << ": from order " << song.firstOrder << ", " << lengthText(song.length)
          << (song.ended ? "" : " (cut at the --seconds cap)") << "\n";
    }
  }
  for (std::size_t i = 0; i < s.instruments.size(); ++i) {
    const InstrumentReport& ins = s.instruments[i];
    out << "\nInstrument " << i + 1 << ": \"" << ins.name << "\", " << ins.samples.size()
        << (ins.samples.size() == 1 ? " sample\n" : " samples\n");
    for (std::size_t k = 0; k < ins.samples.size(); ++k) {
      const SampleReport& sm = ins.samples[k];
      // Formatted apart from the stream, so that out stays in decimal for the numbers that follow.
      // The longer text, "no room", takes 8 of the 16 bytes with its zero.
      char card[16];
      if (foundNoRoom(sm)) {
        std::snprintf(card, sizeof card, "no room");
      } else {
        std::snprintf(card, sizeof card, "%05Xh", sm.cardAddress);
      }
      // The stream writes a minus sign by itself but no plus, so the sign is added below for 0 and
      // up: 0 prints as "+0".
      const int transpose = semitones(sm.relativeNote);
      // MOD and S3M samples have no names of their own: the instrument's is theirs.
      out << "  sample " << k + 1;
      if (!sm.name.empty()) out << ": \"" << sm.name << "\"";
      out << "\n"
          << "    " << sm.sampleLength << " bytes " << widthName(sm.sampleWidth) << ", loop " << loopName(sm.loopMode);
      // The start is printed only for a looping sample, the end for both kinds.
      if (sm.loopMode != zp::kLoopNone) out << " from " << sm.loopStart;
      // unsigned{} makes volume and pan print as numbers; the stream would write an 8-bit value as
      // a character, 64 as '@'.
      out << ", end " << sm.sampleEnd << "\n"
          << "    volume " << unsigned{sm.defaultVolume} << ", pan " << unsigned{sm.samplePan} << ", C-4 at "
          << sm.c4Rate << " Hz, relative note " << (transpose >= 0 ? "+" : "") << transpose << ", card address "
          << card << "\n";
    }
  }
}

}  // namespace gf1play
