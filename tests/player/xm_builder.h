#pragma once
// A tiny XM writer for tests: a song header, patterns as packed bytes, and
// instruments with samples whose values are given plainly and delta-coded
// here. Every field can be set to a value the format forbids.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::testing {

struct XmSample {
  std::string name = "smp";
  std::vector<std::int32_t> values;  // 8-bit or 16-bit sample values, in order
  bool is16 = false;
  std::uint32_t loopStart = 0, loopLength = 0;  // in bytes, as the file counts
  std::uint8_t loopType = 0;                    // 0 none, 1 forward, 2 ping-pong
  std::uint8_t volume = 64;
  std::int8_t finetune = 0;
  std::uint8_t pan = 128;
  std::int8_t relativeNote = 0;
  // Overrides: the length field when it must differ from the data.
  std::int64_t lengthField = -1;
};

struct XmInstrument {
  std::string name = "ins";
  std::vector<XmSample> samples;
  std::array<std::uint8_t, 96> keymap{};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> volPoints, panPoints;
  std::uint8_t volPointCount = 0xFF;  // FFh: the number of volPoints
  std::uint8_t volType = 0, panType = 0;
  std::uint8_t volSustain = 0, volLoopStart = 0, volLoopEnd = 0;
  std::uint8_t vibType = 0, vibSweep = 0, vibDepth = 0, vibRate = 0;
  std::uint16_t fadeout = 0;
  std::uint32_t headerSize = 263;
  std::uint32_t sampleHeaderSize = 40;
  std::int32_t sampleCountField = -1;  // -1: samples.size()
};

struct XmPattern {
  std::uint16_t rows = 64;
  std::vector<std::uint8_t> packed;
  std::uint32_t headerLength = 9;
};

struct XmSong {
  std::string name = "test song";
  std::uint16_t version = 0x0104;
  std::uint16_t songLength = 1;
  std::uint16_t restart = 0;
  std::uint16_t channels = 4;
  std::uint16_t flags = 1;
  std::uint16_t tempo = 6, bpm = 125;
  std::vector<std::uint8_t> orders{0};
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
  std::int32_t patternCountField = -1, instrumentCountField = -1;
};

namespace xm_detail {
inline void put8(std::vector<std::uint8_t>& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) { put8(b, v), put8(b, v >> 8); }
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) { put16(b, v), put16(b, v >> 16); }
inline void putText(std::vector<std::uint8_t>& b, const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put8(b, i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}
inline void putZeros(std::vector<std::uint8_t>& b, std::size_t n) { b.insert(b.end(), n, 0); }

inline std::vector<std::uint8_t> deltaCoded(const XmSample& s) {
  std::vector<std::uint8_t> out;
  std::int32_t previous = 0;
  for (std::int32_t v : s.values) {
    const auto d = static_cast<std::uint32_t>(v - previous);
    previous = v;
    if (s.is16) put16(out, d); else put8(out, d);
  }
  return out;
}

inline void putInstrument(std::vector<std::uint8_t>& b, const XmInstrument& ins) {
  const std::size_t start = b.size();
  put32(b, ins.headerSize);
  putText(b, ins.name, 22);
  put8(b, 0);
  put16(b, ins.sampleCountField >= 0 ? static_cast<std::uint32_t>(ins.sampleCountField)
                                     : static_cast<std::uint32_t>(ins.samples.size()));
  put32(b, ins.sampleHeaderSize);
  for (std::uint8_t k : ins.keymap) put8(b, k);
  auto points = [&](const std::vector<std::pair<std::uint16_t, std::uint16_t>>& ps) {
    for (std::size_t i = 0; i < 12; ++i) {
      put16(b, i < ps.size() ? ps[i].first : 0);
      put16(b, i < ps.size() ? ps[i].second : 0);
    }
  };
  points(ins.volPoints);
  points(ins.panPoints);
  put8(b, ins.volPointCount == 0xFF ? static_cast<std::uint32_t>(ins.volPoints.size()) : ins.volPointCount);
  put8(b, static_cast<std::uint32_t>(ins.panPoints.size()));
  put8(b, ins.volSustain), put8(b, ins.volLoopStart), put8(b, ins.volLoopEnd);
  put8(b, 0), put8(b, 0), put8(b, 0);
  put8(b, ins.volType), put8(b, ins.panType);
  put8(b, ins.vibType), put8(b, ins.vibSweep), put8(b, ins.vibDepth), put8(b, ins.vibRate);
  put16(b, ins.fadeout);
  // The header is exactly headerSize bytes (padded, or cut), but never shorter than its size field.
  b.resize(start + std::max<std::uint32_t>(ins.headerSize, 4), 0);

  for (const XmSample& s : ins.samples) {
    const std::size_t at = b.size();
    const std::size_t bytes = s.values.size() * (s.is16 ? 2 : 1);
    put32(b, s.lengthField >= 0 ? static_cast<std::uint32_t>(s.lengthField) : static_cast<std::uint32_t>(bytes));
    put32(b, s.loopStart), put32(b, s.loopLength);
    put8(b, s.volume), put8(b, static_cast<std::uint8_t>(s.finetune));
    put8(b, static_cast<std::uint32_t>(s.loopType | (s.is16 ? 0x10 : 0)));
    put8(b, s.pan), put8(b, static_cast<std::uint8_t>(s.relativeNote)), put8(b, 0);
    putText(b, s.name, 22);
    b.resize(at + ins.sampleHeaderSize, 0);
  }
  for (const XmSample& s : ins.samples) {
    const auto data = deltaCoded(s);
    b.insert(b.end(), data.begin(), data.end());
  }
}
}  // namespace xm_detail

// The file's bytes, as long as the module is.
inline std::vector<std::uint8_t> buildXmExact(const XmSong& song) {
  using namespace xm_detail;
  std::vector<std::uint8_t> b;
  putText(b, "Extended Module: ", 17);
  putText(b, song.name, 20);
  put8(b, 0x1A);
  putText(b, "test tracker", 20);
  put16(b, song.version);
  put32(b, 276);  // header size from here: 20 bytes of fields and the 256-byte order table
  put16(b, song.songLength), put16(b, song.restart), put16(b, song.channels);
  put16(b, song.patternCountField >= 0 ? static_cast<std::uint32_t>(song.patternCountField)
                                       : static_cast<std::uint32_t>(song.patterns.size()));
  put16(b, song.instrumentCountField >= 0 ? static_cast<std::uint32_t>(song.instrumentCountField)
                                          : static_cast<std::uint32_t>(song.instruments.size()));
  put16(b, song.flags), put16(b, song.tempo), put16(b, song.bpm);
  for (std::size_t i = 0; i < 256; ++i) put8(b, i < song.orders.size() ? song.orders[i] : 0);
  for (const XmPattern& p : song.patterns) {
    const std::size_t at = b.size();
    put32(b, p.headerLength), put8(b, 0), put16(b, p.rows), put16(b, static_cast<std::uint32_t>(p.packed.size()));
    b.resize(at + std::max<std::uint32_t>(p.headerLength, 4), 0);
    b.insert(b.end(), p.packed.begin(), p.packed.end());
  }
  for (const XmInstrument& ins : song.instruments) putInstrument(b, ins);
  return b;
}

// The same, padded with zeros to at least 1084 bytes (the most a load reads
// before it knows the format), so that a cut counts from a known size.
inline std::vector<std::uint8_t> buildXm(const XmSong& song) {
  std::vector<std::uint8_t> b = buildXmExact(song);
  if (b.size() < 1084) b.resize(1084, 0);
  return b;
}

}  // namespace zv::testing
