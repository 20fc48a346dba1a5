/*
 * Finds the songs in an order list by playing it from one first order after another. A step starts
 * a Playback when none is running; its row callback marks orders in reached_, and once it
 * finishes, endSong records the result and picks the lowest unmarked order. SubsongSearchJob
 * drives the same search on a machine and player it owns, loading the module on its first step.
 * The last two functions repeat step until it returns true.
 */
#include "gf1play/subsongs.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "gf1play/playback.h"
#include "gf1play/song_load.h"
#include "platform/pc.h"
#include "player/player_entry.h"

namespace gf1play {

namespace {

// The searches in one go take the music in stretches this long.
constexpr int kWholeStepMs = std::numeric_limits<int>::max();

}  // namespace

Options subsongOptions(const Options& o, const Subsong& song) {
  Options one = o;
  one.startOrder = song.firstOrder;
  return one;
}

SubsongSearch::SubsongSearch(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o)
    : machine_(machine), player_(player), search_(o),
      orders_(std::min<std::size_t>(player.song.songLength, kOrders)), reached_(orders_, false) {
  search_.script.clear();
}

SubsongSearch::~SubsongSearch() = default;

bool SubsongSearch::step(int musicMs) {
  if (done_) return true;
  if (!playback_) {
    search_.startOrder = static_cast<std::uint16_t>(first_);
    playback_ = std::make_unique<Playback>(machine_, player_, search_);
    playback_->onRow = [this](const RowTick& tick) {
      if (tick.order < orders_) reached_[tick.order] = true;
    };
    playback_->start();
  }
  int left = std::max(1, musicMs);
  // The callback counts left down: for musicMs 3 it answers true, true, false, and an unfinished
  // playback stays for the next step.
  playback_->runInVirtualTime(1, [&] { return --left > 0; });
  if (playback_->finished()) endSong();
  return done_;
}

void SubsongSearch::endSong() {
  playback_->stop();
  Subsong song;
  song.firstOrder = static_cast<std::uint16_t>(first_);
  song.ended = playback_->songEnded();
  song.length = playback_->endTime() - playback_->startTime();
  songs_.push_back(song);
  playback_.reset();
  // A song that never reached its first order (a song with no channel in
  // use plays nothing) still takes it.
  if (first_ < orders_) reached_[first_] = true;
  // Marks are never cleared, so first_ only rises: with orders 0, 1 and 3 reached, the next song
  // starts at 2. With none unmarked, find gives orders_ and the search is done.
  first_ = static_cast<std::size_t>(std::find(reached_.begin(), reached_.end(), false) - reached_.begin());
  done_ = first_ >= orders_;
}

SubsongSearchJob::SubsongSearchJob(const Options& o) : options_(o) {}

SubsongSearchJob::~SubsongSearchJob() {
  // The search holds references to the player and the machine, so it goes before the song is freed
  // and both are destroyed.
  search_.reset();
  if (loaded_) zv::player::FreeSong(*player_);
}

bool SubsongSearchJob::step(int musicMs) {
  if (done_) return true;
  if (!pc_) {
    pc_ = std::make_unique<zv::Pc>(pcConfigFor(options_, zv::TimeMode::Virtual));
    player_ = std::make_unique<zv::player::ModulePlayer>(pc_->machine, pc_->data);
    configureCard(*player_);
    const std::string name = std::filesystem::path(options_.file).filename().string();
    loaded_ = loadSong(*player_, options_, name) == zv::player::kLoaded;
    if (!loaded_) return done_ = true;
    search_ = std::make_unique<SubsongSearch>(pc_->machine, *player_, options_);
    return false;
  }
  return done_ = search_->step(musicMs);
}

const std::vector<Subsong>& SubsongSearchJob::songs() const {
  static const std::vector<Subsong> kNone;
  return search_ ? search_->songs() : kNone;
}

std::vector<Subsong> findSubsongs(zv::Machine& machine, zv::player::ModulePlayer& player, const Options& o) {
  SubsongSearch search(machine, player, o);
  while (!search.step(kWholeStepMs)) {
  }
  return search.songs();
}

std::vector<Subsong> searchSubsongs(const Options& o) {
  SubsongSearchJob job(o);
  while (!job.step(kWholeStepMs)) {
  }
  return job.songs();
}

}  // namespace gf1play
