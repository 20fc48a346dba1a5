/*
 * Writes a gathered song report as one JSON object, or a failed load as a small object with its
 * status and message. writeJson builds the nested arrays first, counting the samples without card
 * memory on the way, then moves them into the song object. Both writers end in dump, which sets
 * the text encoding and the closing newline.
 */
#include "song_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "gf1play/song_load.h"

namespace gf1play {
namespace {

// Each element is a pair that starts with a string, which is what makes the library build an
// object and not an array. The transpose goes out as signed semitones, not as the packed byte the
// report holds.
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

}  // namespace

void writeJson(std::ostream& out, const SongReport& s) {
  auto instruments = nlohmann::ordered_json::array();
  std::size_t withoutRoom = 0;
  for (const InstrumentReport& ins : s.instruments) {
    auto samples = nlohmann::ordered_json::array();
    for (const SampleReport& sm : ins.samples) {
      samples.push_back(sampleJson(sm));
      // Counted here, so that one notice covers the whole song instead of one per sample.
      if (foundNoRoom(sm)) ++withoutRoom;
    }
    instruments.push_back({{"name", ins.name}, {"samples", std::move(samples)}});
  }
  // The song still loaded; the JSON marks those samples with a null address.
  if (withoutRoom > 0) {
    // This goes to stderr, apart from the report's stream, so a tool still reads nothing but the
    // JSON object there.
    std::fprintf(stderr, "gf1play: %zu %s found no room in the card's 1 MB of memory (cardAddress null)\n",
                 withoutRoom, withoutRoom == 1 ? "sample" : "samples");
  }
  auto subsongs = nlohmann::ordered_json::array();
  for (const Subsong& sub : s.subsongs) {
    // Lengths are held in nanoseconds: 90000000000 is written as 90.0 seconds.
    subsongs.push_back({{"firstOrder", sub.firstOrder},
                        {"seconds", static_cast<double>(sub.length) / 1e9},
                        {"ended", sub.ended}});
  }
  // ordered_json keeps the keys in the order written here, where the plain json type would sort
  // them by name. The two arrays are moved in and are not used afterwards.
  const nlohmann::ordered_json song = {{"status", s.status},
                                       {"formatCode", s.formatCode},
                                       {"songName", s.songName},
                                       {"fileChannelCount", s.fileChannelCount},
                                       {"channelCount", s.channelCount},
                                       {"skippedChannels",
                                        {{"fm", s.fmChannelsSkipped}, {"disabled", s.disabledChannelsSkipped}}},
                                       {"songLength", s.songLength},
                                       {"restartPosition", s.restartPosition},
                                       {"patternsReferenced", s.patternsReferenced},
                                       {"instrumentCount", s.instrumentCount},
                                       {"moduleByteSize", s.moduleByteSize},
                                       {"patternStoreSize", s.patternStoreSize},
                                       {"instrumentStoreSize", s.instrumentStoreSize},
                                       {"cardMemoryUsed", s.cardMemoryUsed},
                                       {"subsongs", std::move(subsongs)},
                                       {"instruments", std::move(instruments)}};
  dump(out, song, 2);
}

void writeJsonFailure(std::ostream& out, std::uint16_t status, const std::string& message) {
  // An indent of -1 puts the whole object on one line, unlike the song report with its indent of
  // 2.
  dump(out, nlohmann::ordered_json{{"status", status}, {"error", message}}, -1);
}

}  // namespace gf1play
