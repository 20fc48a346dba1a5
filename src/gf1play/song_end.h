#pragma once
// Where a song ends, found from the rows the player plays, as module players
// find it: the wrap after the order list's last entry, the first jump back to
// a row already played in this pass (the repeats of a pattern loop and of a
// pattern delay aside), or a speed-0 stop. A run of several passes goes on
// after each end but the last.
#include <cstdint>
#include <set>

#include "platform/types.h"

namespace gf1play {

// One row tick as the player leaves it.
struct RowTick {
  zv::Nanos time = 0;
  std::uint16_t order = 0;
  std::uint16_t row = 0;
  std::uint8_t songLoopCount = 0;  // FFh after a speed-0 stop
  bool fromLoopJump = false;       // the fetch came from a pattern loop's jump back
  bool delayRunning = false;       // a pattern delay repeats the row
};

// The player's mark for a song stopped by a speed of 0.
constexpr std::uint8_t kSpeedZeroStop = 0xFF;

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
  bool anyRow_ = false;
  RowTick last_;                    // the row tick before this one
};

}  // namespace gf1play
