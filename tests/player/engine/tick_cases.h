#pragma once
// Effects tick by tick: a song of a few rows on the engine rig, and one
// channel value read after every tick from a chosen row's row tick on.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "engine_rig.h"

namespace zv::testing {

// Runs the machine until the player has run one more tick (a tick sets the
// interrupt count since the last tick back to 0).
inline void runTick(EngineRig& rig) {
  for (int guard = 0; guard < 10'000; ++guard) {
    rig.runInterrupts(1);
    if (rig.player.state.subtick == 0) return;
  }
  ADD_FAILURE() << "no tick";
}

using Field = int (*)(const player::ModulePlayer&);
using Setup = void (*)(player::ModulePlayer&);

struct TickCase {
  const char* name;
  std::vector<XmRow> rows;
  int fromRow;              // the row whose row tick is the first value
  Field field;
  std::vector<int> values;  // after that row tick and each tick after it
  bool linear = true;       // linear frequencies; false: Amiga periods
  Setup setup = nullptr;    // changes made to the loaded song before the start
  std::int8_t relativeNote = 0;
  std::uint16_t channels = 2;
};

// Failures name the case, not its bytes.
inline void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

// Plays the case's song at speed 6 and reads its field tick by tick.
inline std::vector<int> playTicks(const TickCase& c) {
  XmSong song = oneSong(xmPattern(16, c.rows, c.channels), c.channels, 6);
  song.flags = c.linear ? 1 : 0;
  song.instruments = {sineInstrument(c.relativeNote)};
  EngineRig rig(song);
  EXPECT_EQ(rig.loaded, 0);
  if (c.setup) c.setup(rig.player);
  rig.start(1);
  rig.runRows(static_cast<std::size_t>(c.fromRow) + 1);
  std::vector<int> seen{c.field(rig.player)};
  while (seen.size() < c.values.size()) {
    runTick(rig);
    seen.push_back(c.field(rig.player));
  }
  return seen;
}

// Channel 0's fields.
inline const player::ChannelState& ch0(const player::ModulePlayer& p) { return p.channels[0]; }
inline int volumeOf(const player::ModulePlayer& p) { return ch0(p).volume; }
inline int baseVolumeOf(const player::ModulePlayer& p) { return ch0(p).baseVolume; }
inline int panOf(const player::ModulePlayer& p) { return ch0(p).pan; }
inline int periodOf(const player::ModulePlayer& p) { return static_cast<int>(ch0(p).period); }
inline int periodDeltaOf(const player::ModulePlayer& p) { return ch0(p).periodDelta; }
inline int effectParamOf(const player::ModulePlayer& p) { return ch0(p).effectParam; }
inline int frequencyOf(const player::ModulePlayer& p) { return ch0(p).frequency; }
inline int periodFactorOf(const player::ModulePlayer& p) { return static_cast<int>(ch0(p).periodFactor); }
// The linear pitch position in 1/64 semitone.
inline int positionOf(const player::ModulePlayer& p) {
  return (ch0(p).pitchOctave * 12 + ch0(p).pitchSemitone) * 64 + ch0(p).pitchFine;
}
inline int globalVolumeOf(const player::ModulePlayer& p) { return p.state.globalVolume; }

// The frequency value the voice output sends for channel 0 while no vibrato runs.
inline int soundingFrequencyOf(const player::ModulePlayer& p) {
  const player::ChannelState& c = ch0(p);
  return c.arpActive ? c.arpFrequency[c.arpStep % 3] : c.frequency;
}

}  // namespace zv::testing
