#include "gf1play/song_end.h"

#include <algorithm>
#include <tuple>

namespace gf1play {

bool FlowState::operator<(const FlowState& o) const {
  const auto fields = [](const FlowState& f) {
    return std::tie(f.nextOrder, f.rowCounter, f.speed, f.breakPending, f.breakHold, f.breakOrder, f.breakRow,
                    f.lastBreakRow, f.delayActive, f.delayCount, f.delayRow, f.songLoop);
  };
  if (fields(*this) != fields(o)) return fields(*this) < fields(o);
  return std::lexicographical_compare(channelLoops.begin(), channelLoops.end(), o.channelLoops.begin(),
                                      o.channelLoops.end());
}

bool SongEnd::endsPass(const RowTick& tick) const {
  if (!anyRow_) return false;
  // A loop's jump that finds the flow as an earlier jump left it goes round
  // the same rows again, for ever.
  if (tick.fromLoopJump) return loopJumps_.contains({key(tick.order, tick.row), tick.flow});
  // A delayed row comes again on purpose: the same place, the delay still running.
  const bool delayRepeat = tick.delayRunning && tick.order == last_.order && tick.row == last_.row;
  if (delayRepeat) return false;
  // The wrap after the last order moves the position back in the same row
  // tick that counts it; a position jump counts on its own row and moves on
  // the next, where the row is found played.
  const bool wrapped = tick.songLoopCount != last_.songLoopCount && tick.order < last_.order;
  return wrapped || played_.contains(key(tick.order, tick.row));
}

void SongEnd::endPass(zv::Nanos time) {
  ++passesDone_;
  played_.clear();
  loopJumps_.clear();
  if (passesDone_ >= passes_) {
    ended_ = true;
    endTime_ = time;
  }
}

bool SongEnd::take(const RowTick& tick) {
  if (ended_) return false;
  if (endsPass(tick)) {
    endPass(tick.time);
    if (ended_) return false;
  }
  if (tick.fromLoopJump) {
    // The loop plays its rows again from here: they count as new.
    played_.erase(played_.lower_bound(key(tick.order, tick.row)),
                  played_.lower_bound(key(tick.order + std::uint64_t{1}, 0)));
    loopJumps_.insert({key(tick.order, tick.row), tick.flow});
  }
  played_.insert(key(tick.order, tick.row));
  if (tick.stopped) {
    const zv::Nanos rowLength = anyRow_ ? tick.time - last_.time : 0;
    // The song stands still on this row: no pass comes after it.
    passesDone_ = passes_ - 1;
    endPass(tick.time + rowLength);
  }
  anyRow_ = true;
  last_ = tick;
  return true;
}

}  // namespace gf1play
