#include "gf1play/subsongs.h"

#include <algorithm>
#include <filesystem>

#include "gf1play/playback.h"
#include "gf1play/song_load.h"
#include "platform/pc.h"
#include "player/player_entry.h"

namespace gf1play {

Options subsongOptions(const Options& o, const Subsong& song) {
  Options one = o;
  one.startOrder = song.firstOrder;
  return one;
}

std::vector<Subsong> findSubsongs(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o) {
  const std::size_t orders = std::min<std::size_t>(player.song.songLength, kOrders);
  std::vector<bool> reached(orders, false);
  std::vector<Subsong> songs;
  Options search = o;
  search.script.clear();
  std::size_t first = 0;
  do {
    Subsong song;
    song.firstOrder = static_cast<std::uint16_t>(first);
    search.startOrder = song.firstOrder;
    Playback playback(machine, player, search);
    playback.onRow = [&](const RowTick& tick) {
      if (tick.order < orders) reached[tick.order] = true;
    };
    playback.start();
    playback.runInVirtualTime(1000, [] { return true; });
    playback.stop();
    song.ended = playback.songEnded();
    song.length = playback.endTime() - playback.startTime();
    songs.push_back(song);
    // A song that never reached its first order (a song with no channel in
    // use plays nothing) still takes it.
    if (first < orders) reached[first] = true;
    first = static_cast<std::size_t>(std::find(reached.begin(), reached.end(), false) - reached.begin());
  } while (first < orders);
  return songs;
}

std::vector<Subsong> searchSubsongs(const Options& o) {
  zv::Pc pc(pcConfigFor(o, zv::TimeMode::Virtual));
  zv::player::ModulePlayer player(pc.machine, pc.data);
  configureCard(player);
  if (loadSong(player, o, std::filesystem::path(o.file).filename().string()) != zv::player::kLoaded) return {};
  std::vector<Subsong> songs = findSubsongs(pc.machine, player, o);
  zv::player::FreeSong(player);
  return songs;
}

}  // namespace gf1play
