#pragma once
// For the effect tests on an EngineRig: the player's state as each tick
// left it, the rows played as "order:row" text, and a way to give an
// effect a parameter the XM loader never writes (the S3M loop's bit 7, the
// MOD note delay's bit 7).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_rig.h"
#include "player/loader/song_data.h"

namespace zv::testing {

struct TickView {
  bool rowTick = false;
  player::PlayerState state;
  player::ChannelState channel;  // the watched channel
};

// Runs n ticks and keeps the state each one left, before the card passes
// that follow it (so voiceCommand still shows what the tick asked for).
inline std::vector<TickView> runTicks(EngineRig& rig, std::size_t n, std::size_t channel = 0) {
  std::vector<TickView> ticks;
  for (int guard = 0; ticks.size() < n && guard < 100'000; ++guard) {
    const std::size_t rowsBefore = rig.rows.size();
    const std::uint32_t before = rig.player.state.interruptCount;
    rig.runInterrupts(1);
    EXPECT_EQ(rig.player.state.interruptCount, before + 1) << "one interrupt at a time";
    if (rig.player.state.subtick != 0) continue;  // a tick sets it back to 0
    ticks.push_back({rig.rows.size() != rowsBefore, rig.player.state, rig.player.channels[channel]});
  }
  return ticks;
}

// Runs until the song's first row has been played and returns its tick.
inline TickView runToFirstRow(EngineRig& rig, std::size_t channel = 0) {
  for (int guard = 0; guard < 10'000; ++guard) {
    const std::vector<TickView> t = runTicks(rig, 1, channel);
    if (t.empty() || t[0].rowTick) return t.empty() ? TickView{} : t[0];
  }
  return {};
}

inline std::string playedRows(const EngineRig& rig) {
  std::string s;
  for (const PlayedRow& r : rig.rows) {
    if (!s.empty()) s += ' ';
    s += std::to_string(r.order) + ':' + std::to_string(r.row);
  }
  return s;
}

// Overwrites the parameter byte of the effect on a channel in a row of the
// loaded pattern store. The event must already carry a parameter byte.
inline void patchEffectParam(EngineRig& rig, std::uint8_t pattern, std::uint16_t row, std::uint8_t channel,
                             std::uint8_t param) {
  using namespace player::event_flag;
  Memory& memory = rig.pc.machine.memory();
  const auto& store = rig.player.loader.patternStore;
  const std::uint32_t end = store.start() + rig.player.loader.patternStoreSize;
  std::uint32_t a = player::locatePatternRow(memory, rig.player.song, pattern, row, end);
  ASSERT_NE(a, 0u);
  while (a < end && memory.read8(a) != 0) {
    const std::uint8_t flag = memory.read8(a++);
    if (flag & kNoteInstrument) a += 2;
    if (flag & kEffect) {
      const std::uint8_t effect = memory.read8(a++);
      if ((flag & kChannelMask) == channel) {
        ASSERT_TRUE(effect & kHasParam) << "the event has no parameter byte";
        memory.write8(a, param);
        return;
      }
      if (effect & kHasParam) ++a;
    }
    if (flag & kVolume) ++a;
  }
  FAIL() << "no effect on channel " << int{channel} << " in row " << row;
}

}  // namespace zv::testing
