#pragma once
// The songs one order list holds. Game modules often keep several tunes in
// one list, each ending in a jump back or a stop: the first song starts at
// order 0, and each further one at the first order that no earlier song
// played; each ends where song_end.h finds the end of a song. The search
// plays them silently in virtual time, each for the run's passes.
#include <cstdint>
#include <memory>
#include <vector>

#include "gf1play/run_options.h"
#include "platform/machine.h"
#include "platform/types.h"
#include "player/module_player.h"

namespace zv {
struct Pc;
}

namespace gf1play {

class Playback;

struct Subsong {
  std::uint16_t firstOrder = 0;
  zv::Nanos length = 0;  // from its start to its end, or to the cap
  bool ended = false;    // it ended by itself before the cap
};

// The search a stretch of music at a time, so that a front can go on with
// other work between the stretches: the loaded song (not playing) is played
// from each first order in turn with o's switches, timer and cap; the
// machine must not follow the host's clock while it does.
class SubsongSearch {
 public:
  SubsongSearch(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o);
  ~SubsongSearch();
  SubsongSearch(const SubsongSearch&) = delete;
  SubsongSearch& operator=(const SubsongSearch&) = delete;

  // Plays up to musicMs more of the search; true once every song is found.
  bool step(int musicMs);
  // The songs found so far; at least the one from order 0 once step is true.
  const std::vector<Subsong>& songs() const { return songs_; }

 private:
  void endSong();

  zv::Machine& machine_;
  zv::player::ModulePlayer& player_;
  Options search_;
  std::size_t orders_;
  std::vector<bool> reached_;
  std::size_t first_ = 0;  // the first order of the song being played
  std::unique_ptr<Playback> playback_;
  std::vector<Subsong> songs_;
  bool done_ = false;
};

// The search on a PC of its own, with the module of o loaded there as on
// the run's: the run's machine keeps its clock. The first step loads it.
class SubsongSearchJob {
 public:
  explicit SubsongSearchJob(const Options& o);
  ~SubsongSearchJob();
  SubsongSearchJob(const SubsongSearchJob&) = delete;
  SubsongSearchJob& operator=(const SubsongSearchJob&) = delete;

  // As SubsongSearch::step; true at once, with no songs, when the load fails.
  bool step(int musicMs);
  bool done() const { return done_; }
  // Every song, once done; empty when the load failed.
  const std::vector<Subsong>& songs() const;

 private:
  Options options_;
  std::unique_ptr<zv::Pc> pc_;
  std::unique_ptr<zv::player::ModulePlayer> player_;
  std::unique_ptr<SubsongSearch> search_;
  bool loaded_ = false;
  bool done_ = false;
};

// The whole search in one go, on the run's machine and player.
std::vector<Subsong> findSubsongs(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o);

// The whole search in one go on a PC of its own. Empty when the load fails.
std::vector<Subsong> searchSubsongs(const Options& o);

// The options for one song of the list: the run's, from its first order.
Options subsongOptions(const Options& o, const Subsong& song);

}  // namespace gf1play
