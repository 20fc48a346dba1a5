#pragma once
// Where a song ends, found from the rows the player plays, as module players
// find it: the wrap after the order list's last entry, the first jump back to
// a row already played in this pass (the repeats of a pattern loop and of a
// pattern delay aside), or a speed-0 stop. Pattern loops on several channels
// can also send the song round the same rows for ever: each channel counts
// its own loop, and a finished loop whose end is reached again starts over.
// Such a song ends where a loop's jump leaves the whole flow state as an
// earlier one in the pass did, since from there on the same rows come again.
// A run of several passes goes on after each end but the last.
#include <array>
#include <compare>
#include <cstdint>
#include <set>
#include <utility>

#include "platform/types.h"

namespace gf1play {

// A pattern loop's state: where it starts, its count, a jump it asks for.
struct LoopState {
  std::uint16_t row = 0;
  std::uint8_t count = 0;
  std::uint8_t jump = 0;
  auto operator<=>(const LoopState&) const = default;
};

// Everything besides the order and the row that decides which rows come
// next, as a row tick leaves it: where the position goes on, the break the
// row asks for, the pattern delay, the speed (a delay needs a later tick),
// the song-wide loop and every channel's loop.
struct FlowState {
  static constexpr std::size_t kChannels = 32;
  std::uint16_t nextOrder = 0;
  std::uint16_t rowCounter = 0;
  std::uint16_t speed = 0;
  std::uint8_t breakPending = 0;
  std::uint8_t breakHold = 0;
  std::uint16_t breakOrder = 0;
  std::uint16_t breakRow = 0;
  std::uint16_t lastBreakRow = 0;
  std::uint8_t delayActive = 0;
  std::uint8_t delayCount = 0;
  std::uint16_t delayRow = 0;
  LoopState songLoop;
  std::array<LoopState, kChannels> channelLoops{};
  bool operator==(const FlowState&) const = default;
  // Field by field, written out: not every standard library the project
  // builds with (the page's) gives std::array a three-way comparison.
  bool operator<(const FlowState& o) const;
};

// One row tick as the player leaves it.
struct RowTick {
  zv::Nanos time = 0;
  std::uint16_t order = 0;
  std::uint16_t row = 0;
  std::uint8_t songLoopCount = 0;  // counts the song's wraps, in 8 bits
  bool stopped = false;            // a speed of 0 stopped the song on this row
  bool fromLoopJump = false;       // the fetch came from a pattern loop's jump back
  bool delayRunning = false;       // a pattern delay repeats the row
  FlowState flow;
};

class SongEnd {
 public:
  explicit SongEnd(int passes) : passes_(passes < 1 ? 1 : passes) {}

  // Takes the next row tick. Returns whether the row is part of the run; the
  // first row past the end is not (nor anything after it).
  bool take(const RowTick& tick);

  // The listener moved the position: the rows from here on are counted as a
  // new stretch of the pass, so a jump back to rows already heard is no end.
  void positionMoved() {
    played_.clear();
    loopJumps_.clear();
    anyRow_ = false;
  }

  bool ended() const { return ended_; }
  // Where the last pass ended: the row tick that would have begun the next
  // one; after a speed-0 stop, the stopped row plus the length of the row
  // before it (the stopped row itself has no length).
  zv::Nanos endTime() const { return endTime_; }
  int passesDone() const { return passesDone_; }

 private:
  // Order and row in one key, the order above the row's 16 bits.
  static std::uint64_t key(std::uint64_t order, std::uint64_t row) { return order << 16 | row; }
  bool endsPass(const RowTick& tick) const;
  void endPass(zv::Nanos time);

  int passes_;
  int passesDone_ = 0;
  bool ended_ = false;
  zv::Nanos endTime_ = 0;

  std::set<std::uint64_t> played_;  // rows played in this pass
  // Where the pattern loops' jumps in this pass went, with the flow state.
  std::set<std::pair<std::uint64_t, FlowState>> loopJumps_;
  bool anyRow_ = false;
  RowTick last_;                    // the row tick before this one
};

}  // namespace gf1play
