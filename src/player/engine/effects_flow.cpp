// The flow effects steer the song: they only leave requests in the player's
// globals and the channel's loop fields, and the tick engine acts on them at
// the start of the next row.
#include <algorithm>

#include "player/engine/effect_families.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// A pattern break names a row of a pattern of 64; larger rows go to its last.
constexpr std::uint16_t kTopBreakRow = 63;
// Beyond any pattern's last row (255), and still so once the row tick has
// counted the row on.
constexpr std::uint16_t kPastEveryPattern = 0x100;
// The pattern loop's parameter: bit 7 selects the song-wide loop.
constexpr std::uint8_t kSongWideLoop = 0x80;
constexpr std::uint8_t kLoopCountMask = 0x7F;

// 0Bh: the row being played becomes its pattern's last; the next pattern is
// order P (songLength: the song's end, where it goes on at restartPosition).
void positionJump(ModulePlayer& p, const EffectCall& call) {
  PlayerState& s = p.state;
  const auto order = std::min<std::uint16_t>(call.param, p.song.songLength);
  if (order < s.nextOrder) ++s.songLoopCount;
  s.nextOrder = order;
  s.breakPending = 0;
  s.rowCounter = kPastEveryPattern;
}

// 0Dh on the row tick. Breaking out of the last order goes to order 0. On the
// repeat of a delayed row whose break was held, the row the current pattern
// was entered at is taken instead of the parameter.
void patternBreak(ModulePlayer& p, const EffectCall& call) {
  PlayerState& s = p.state;
  s.breakPending = 1;
  if (s.nextOrder + 1 > p.song.songLength) {
    s.breakOrder = 0;
    ++s.songLoopCount;
  } else {
    s.breakOrder = s.nextOrder;
  }
  s.breakRow = s.breakHold == 1 ? s.lastBreakRow : std::min<std::uint16_t>(call.param, kTopBreakRow);
  s.breakHold = 0;
}

// 0Dh on the later ticks: a break inside a running pattern delay is held
// over the next row start.
void patternBreakHold(ModulePlayer& p, const EffectCall&) {
  if (p.state.patternDelayActive == 1) p.state.breakHold = 2;
}

struct LoopFields {
  std::uint16_t& row;
  std::uint8_t& count;
  std::uint8_t& jump;
};

// n = 0 marks the loop's start; n > 0 closes it and jumps back n times.
void loopStep(LoopFields loop, std::uint8_t n, std::uint16_t currentRow) {
  if (n == 0) {
    loop.row = currentRow;
    return;
  }
  loop.jump = 0;
  if (loop.count == 0) {
    loop.count = n;
    loop.jump = 1;
    return;
  }
  if (--loop.count != 0) loop.jump = 1;
}

// 16h: the channel's own loop, or with bit 7 the song-wide one.
void patternLoop(ModulePlayer& p, const EffectCall& call) {
  PlayerState& s = p.state;
  const auto n = static_cast<std::uint8_t>(call.param & kLoopCountMask);
  if (call.param & kSongWideLoop) {
    loopStep({s.globalLoopRow, s.globalLoopCount, s.globalLoopJump}, n, s.currentRow);
  } else {
    ChannelState& c = p.channels[call.channel];
    loopStep({c.loopRow, c.loopCount, c.loopJump}, n, s.currentRow);
  }
}

// 1Eh, armed on the first later tick: the row is played n more times. A
// delay already running is not restarted.
void patternDelayStart(ModulePlayer& p, const EffectCall& call) {
  PlayerState& s = p.state;
  if (s.patternDelayActive == 1 || call.param == 0) return;
  s.patternDelayCount = static_cast<std::uint8_t>(call.param + 1);
  s.patternDelayActive = 1;
  s.patternDelayRow = s.currentRow;
}

}  // namespace

void installFlowEffects(EffectTable& rowTick, EffectTable& laterTick) {
  rowTick[fx::kPositionJump] = &positionJump;
  rowTick[fx::kPatternBreak] = &patternBreak;
  laterTick[fx::kPatternBreak] = &patternBreakHold;
  rowTick[fx::kPatternLoop] = &patternLoop;
  laterTick[fx::kPatternDelay] = &patternDelayStart;
}

}  // namespace zv::player
