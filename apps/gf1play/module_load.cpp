#include "module_load.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "gf1play/song_report.h"
#include "platform/dos/dos_names.h"
#include "player/player_entry.h"
#include "song_json.h"

namespace gf1play {

namespace zp = zv::player;

namespace {

std::string typeName(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "a directory";
    case std::filesystem::file_type::fifo:
      return "a FIFO or pipe";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "a device";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return "not a file";
  }
}

std::string charName(char c) {
  switch (c) {
    case '\\':
      return "a backslash";
    case ':':
      return "a colon";
    case '\t':
      return "a tab";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "the control byte %02Xh", static_cast<unsigned>(static_cast<unsigned char>(c)));
      return text;
    }
  }
}

// Why the module cannot reach the player: DOS reads regular files only, and
// opens them by a plain name of at most 127 bytes. Empty when nothing stands
// in the way (a file that does not exist is the load's to report: DOS may
// find it under another case).
std::string fileProblem(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!ec && fs::exists(status) && !fs::is_regular_file(status)) {
    return "not a regular file (" + typeName(status.type()) + "); the player reads modules from regular files only";
  }
  const std::string name = fs::path(file).filename().string();
  if (name.size() > zv::kMaxDosName) {
    return "the file's name is " + std::to_string(name.size()) + " bytes long; the emulated DOS opens names of at most " +
           std::to_string(zv::kMaxDosName) + " bytes";
  }
  for (char c : name) {
    if (!zv::isDosNameChar(c)) return "the emulated DOS cannot open a file whose name holds " + charName(c);
  }
  return {};
}

std::size_t samplesWithoutRoom(const zp::ModulePlayer& player) {
  std::size_t n = 0;
  for (const InstrumentReport& ins : reportSong(player, zp::kLoaded).instruments) {
    for (const SampleReport& sm : ins.samples) n += foundNoRoom(sm) ? 1 : 0;
  }
  return n;
}

bool playSampleFoundNoRoom(const zp::ModulePlayer& player, const SampleNote& note) {
  const std::uint32_t at = zp::GetSample(player, note.instrument, note.sample);
  SampleReport sm;
  sm.cardAddress = zp::readSampleRecord(player.machine.memory(), at).cardAddress;
  return foundNoRoom(sm);
}

// What the card cannot do for this run of the song, said once before it starts.
void noteCardLimits(const zp::ModulePlayer& player, const Options& o) {
  // The stems after the first load the song again: it has been said.
  if (o.mode == Mode::Info || o.playSample || (o.soloChannel && *o.soloChannel > 1)) return;
  if (const std::string why = nothingToPlay(player); !why.empty()) {
    std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(), why.c_str());
  }
  if (o.mode != Mode::Render) return;
  if (const std::size_t n = samplesWithoutRoom(player); n > 0) {
    std::fprintf(stderr, "gf1play: %s: %zu %s found no room in the card's 1 MB of memory and stay silent\n",
                 o.file.c_str(), n, n == 1 ? "sample" : "samples");
  }
}

}  // namespace

bool loadModule(zp::ModulePlayer& player, const Options& o, std::uint16_t& status) {
  if (const std::string problem = fileProblem(o.file); !problem.empty()) {
    status = zp::kCannotOpen;
    std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(), problem.c_str());
    if (o.json) writeJsonFailure(std::cout, status, problem);
    return false;
  }
  configureCard(player);
  if (player.card.cardPort == 0) {
    std::fprintf(stderr,
                 "gf1play: ULTRASND names no card (its value is empty, or its port is not one of 210 to 260): "
                 "the samples are placed but sent nowhere\n");
  } else if (player.card.cardIrq == 0 && o.timerSource != 0 && o.mode != Mode::Info) {
    std::fprintf(stderr,
                 "gf1play: ULTRASND names no IRQ the card can use (2, 3, 5, 7, 11, 12 or 15): the player runs "
                 "from the PC timer\n");
  }
  status = loadSong(player, o, std::filesystem::path(o.file).filename().string());
  if (status == zp::kLoaded) {
    // A choice the song does not hold is a bad command line, as a bad option is.
    if (const std::string missing = missingChoice(player, o); !missing.empty()) {
      std::fprintf(stderr, "gf1play: %s\n", missing.c_str());
      throw zv::ProgramExit{2};
    }
    if (o.playSample && playSampleFoundNoRoom(player, *o.playSample)) {
      std::fprintf(stderr, "gf1play: %s: --play-sample %u:%u: the sample found no room in the card's 1 MB of memory\n",
                   o.file.c_str(), o.playSample->instrument + 1u, o.playSample->sample + 1u);
      throw zv::ProgramExit{1};
    }
    noteCardLimits(player, o);
    return true;
  }
  const std::string message = loadFailureMessage(player, status);
  std::fprintf(stderr, "gf1play: %s: %s\n", o.file.c_str(), message.c_str());
  if (o.json) writeJsonFailure(std::cout, status, message);
  return false;
}

}  // namespace gf1play
