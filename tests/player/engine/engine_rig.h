#pragma once
// A loaded XM song on an emulated PC with its card, for the engine's tests:
// patterns written as rows of cells, a looped sine sample, a log of the
// card's register writes stamped with the interrupt they were made in, and
// the rows the engine played.
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <vector>

#include "../loader_rig.h"
#include "../xm_builder.h"
#include "player/engine/player_start.h"

namespace zv::testing {

// One XM cell: note 1..96 (97 key-off, 0 none), instrument 1-based (0 none),
// the volume column byte, effect type and parameter.
struct XmCell {
  std::uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};
using XmRow = std::map<int, XmCell>;  // channel -> cell

// XM's packed form: a flag byte 80h + which fields follow, per channel.
inline std::vector<std::uint8_t> xmPacked(const std::vector<XmRow>& rows, int channels) {
  std::vector<std::uint8_t> b;
  for (const XmRow& row : rows) {
    for (int ch = 0; ch < channels; ++ch) {
      auto it = row.find(ch);
      if (it == row.end()) {
        b.push_back(0x80);
        continue;
      }
      const XmCell& c = it->second;
      std::uint8_t flags = 0x80;
      if (c.note) flags |= 0x01;
      if (c.instrument) flags |= 0x02;
      if (c.volume) flags |= 0x04;
      if (c.effect) flags |= 0x08;
      if (c.param) flags |= 0x10;
      b.push_back(flags);
      for (std::uint8_t v : {c.note, c.instrument, c.volume, c.effect, c.param}) {
        if (v) b.push_back(v);
      }
    }
  }
  return b;
}

inline XmPattern xmPattern(std::uint16_t rowCount, const std::vector<XmRow>& rows, int channels) {
  XmPattern p;
  p.rows = rowCount;
  std::vector<XmRow> all(rows);
  all.resize(rowCount);
  p.packed = xmPacked(all, channels);
  return p;
}

// One cycle of a sine in 64 8-bit values, looped: a sample at 8363 Hz at
// C-4 sounds 8363 / 64 Hz.
constexpr int kSineCycle = 64;
inline XmSample sineSample(std::int8_t relativeNote = 0) {
  XmSample s;
  for (int i = 0; i < kSineCycle; ++i) {
    s.values.push_back(static_cast<std::int32_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / kSineCycle))));
  }
  s.loopStart = 0;
  s.loopLength = kSineCycle;
  s.loopType = 1;
  s.relativeNote = relativeNote;
  return s;
}

inline XmInstrument sineInstrument(std::int8_t relativeNote = 0) {
  XmInstrument ins;
  ins.samples = {sineSample(relativeNote)};
  return ins;
}

// A song of one pattern on the given channels; linear frequencies unless flags is 0.
inline XmSong oneSong(const XmPattern& pattern, std::uint16_t channels, std::uint16_t speed = 6,
                      std::uint16_t bpm = 125) {
  XmSong s;
  s.channels = channels;
  s.tempo = speed;
  s.bpm = bpm;
  s.patterns = {pattern};
  s.instruments = {sineInstrument()};
  return s;
}

struct CardWrite {
  std::uint32_t interrupt;  // interruptCount when it was made (0: outside playback)
  std::uint8_t voice;
  std::uint8_t reg;
  std::uint16_t value;
  bool operator==(const CardWrite&) const = default;
};

struct PlayedRow {
  std::uint32_t interrupt;
  std::uint16_t order, row;
};

struct EngineRig : LoaderRig {
  static constexpr std::uint16_t kBase = 0x220;

  explicit EngineRig(const XmSong& song) {
    write("song.xm", buildXm(song));
    loaded = load("song.xm");
    pc.machine.portBus().setRecorder([this](const PortAccess& a) { record(a); });
    player.rowTickObserver = [this] {
      rows.push_back({player.state.interruptCount, player.state.currentOrder, player.state.currentRow});
    };
  }

  // The player outlives this part of the rig: it stops playback (port
  // writes) as it goes.
  ~EngineRig() {
    pc.machine.portBus().setRecorder({});
    player.rowTickObserver = {};
  }
  EngineRig(const EngineRig&) = delete;
  EngineRig& operator=(const EngineRig&) = delete;

  void start(std::uint8_t timerSource = 1, std::int8_t volume = -1, std::int8_t separation = 36) {
    player::StartMusic(player, volume, separation, timerSource);
  }

  // Runs the machine until the player has counted n more interrupts.
  void runInterrupts(std::uint32_t n) {
    const std::uint32_t target = player.state.interruptCount + n;
    for (int guard = 0; player.state.interruptCount < target && guard < 1'000'000; ++guard) {
      pc.machine.waitUntil(pc.machine.now() + 100'000);
    }
  }
  void runRows(std::size_t n) {
    const std::size_t target = rows.size() + n;
    for (int guard = 0; rows.size() < target && guard < 1'000'000; ++guard) runInterrupts(1);
  }

  std::vector<CardWrite> writesTo(std::uint8_t reg, int voice = -1) const {
    std::vector<CardWrite> out;
    for (const CardWrite& w : writes) {
      if (w.reg == reg && (voice < 0 || w.voice == voice)) out.push_back(w);
    }
    return out;
  }

  void record(const PortAccess& a) {
    using K = PortAccess::Kind;
    if (a.kind == K::Out8 && a.port == kBase + 0x102) voiceSelect = static_cast<std::uint8_t>(a.value);
    if (a.kind == K::Out8 && a.port == kBase + 0x103) registerSelect = static_cast<std::uint8_t>(a.value);
    const bool data16 = a.kind == K::Out16 && a.port == kBase + 0x104;
    const bool data8 = a.kind == K::Out8 && a.port == kBase + 0x105;
    if (data16 || data8) writes.push_back({player.state.interruptCount, voiceSelect, registerSelect, a.value});
    if (a.kind == K::Out8 || a.kind == K::Out16) ports.push_back(a);
  }

  std::uint8_t loaded = 0xFF;
  std::vector<CardWrite> writes;
  std::vector<PortAccess> ports;
  std::vector<PlayedRow> rows;
  std::uint8_t voiceSelect = 0, registerSelect = 0;
};

}  // namespace zv::testing
