#pragma once
// A tiny S3M writer for tests: the song header with its lists, instruments
// with unsigned 8-bit sample data, and patterns from a list of cells. Every
// field can be set to a value the format forbids.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::testing {

struct S3mInstrument {
  std::uint8_t type = 1;  // 1 sample, 0 empty, 2 AdLib
  std::string name = "smp";
  std::vector<std::uint8_t> data;  // unsigned 8-bit values
  std::optional<std::uint32_t> lengthField;  // when it must differ from the data
  std::uint32_t loopStart = 0, loopEnd = 0;
  std::uint8_t volume = 64;
  std::uint8_t flags = 0;  // bit 0 loop
  std::uint32_t c4Rate = 8363;
  bool nullPointer = false;  // the instrument pointer is 0
};

// One cell: -1 leaves a field out.
struct S3mCell {
  int row = 0;
  int channel = 0;
  int note = -1, instrument = 0;  // note and instrument go together
  int volume = -1;
  int command = -1, info = 0;  // command 1 = A
};

constexpr int cmd(char letter) { return letter - 'A' + 1; }

// Packed pattern data: the cells of each row, then its closing 00h, for `rows` rows.
inline std::vector<std::uint8_t> packS3mPattern(const std::vector<S3mCell>& cells, int rows = 64) {
  std::vector<std::uint8_t> out;
  for (int r = 0; r < rows; ++r) {
    for (const S3mCell& c : cells) {
      if (c.row != r) continue;
      std::uint8_t b = static_cast<std::uint8_t>(c.channel & 0x1F);
      if (c.note >= 0) b |= 0x20;
      if (c.volume >= 0) b |= 0x40;
      if (c.command >= 0) b |= 0x80;
      out.push_back(b);
      if (c.note >= 0) out.insert(out.end(), {static_cast<std::uint8_t>(c.note), static_cast<std::uint8_t>(c.instrument)});
      if (c.volume >= 0) out.push_back(static_cast<std::uint8_t>(c.volume));
      if (c.command >= 0) out.insert(out.end(), {static_cast<std::uint8_t>(c.command), static_cast<std::uint8_t>(c.info)});
    }
    out.push_back(0);
  }
  return out;
}

struct S3mPattern {
  std::vector<std::uint8_t> packed;
  std::optional<std::uint16_t> lengthField;  // default: packed size + 2, as trackers write it
  bool nullPointer = false;
};

struct S3mSong {
  std::string title = "test song";
  std::vector<std::uint8_t> orders{0, 0xFF};
  std::vector<S3mInstrument> instruments;
  std::vector<S3mPattern> patterns;
  std::uint16_t flags = 0;
  std::uint16_t version = 0x1320;
  std::uint8_t globalVolume = 64, speed = 6, tempo = 125, masterVolume = 0xB0;
  std::uint8_t defaultPanFlag = 0;  // FCh: the pan values follow
  std::array<std::uint8_t, 32> channelSettings{};
  std::array<std::uint8_t, 32> pans{};
  std::optional<std::uint16_t> orderCountField, instrumentCountField, patternCountField;

  S3mSong() {
    channelSettings.fill(0xFF);
    for (int ch = 0; ch < 4; ++ch) channelSettings[ch] = static_cast<std::uint8_t>(ch % 2 ? 8 + ch : ch);
  }
};

namespace s3m_detail {
inline void put8(std::vector<std::uint8_t>& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) { put8(b, v), put8(b, v >> 8); }
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) { put16(b, v), put16(b, v >> 16); }
inline void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putText(std::vector<std::uint8_t>& b, const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put8(b, i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}
inline void align16(std::vector<std::uint8_t>& b) { b.resize((b.size() + 15) / 16 * 16, 0); }
}  // namespace s3m_detail

// The file's bytes: header, lists, instrument headers, patterns, sample
// data, each part on a 16-byte boundary.
inline std::vector<std::uint8_t> buildS3mExact(const S3mSong& song) {
  using namespace s3m_detail;
  std::vector<std::uint8_t> b;
  putText(b, song.title, 28);
  put8(b, 0x1A), put8(b, 16), put16(b, 0);
  put16(b, song.orderCountField.value_or(static_cast<std::uint16_t>(song.orders.size())));
  put16(b, song.instrumentCountField.value_or(static_cast<std::uint16_t>(song.instruments.size())));
  put16(b, song.patternCountField.value_or(static_cast<std::uint16_t>(song.patterns.size())));
  put16(b, song.flags), put16(b, song.version), put16(b, 2);
  putText(b, "SCRM", 4);
  put8(b, song.globalVolume), put8(b, song.speed), put8(b, song.tempo), put8(b, song.masterVolume);
  put8(b, 0), put8(b, song.defaultPanFlag);
  b.resize(0x40, 0);
  for (std::uint8_t s : song.channelSettings) put8(b, s);
  for (std::uint8_t o : song.orders) put8(b, o);
  const std::size_t instrumentPointers = b.size();
  b.resize(b.size() + 2 * song.instruments.size(), 0);
  const std::size_t patternPointers = b.size();
  b.resize(b.size() + 2 * song.patterns.size(), 0);
  if (song.defaultPanFlag == 0xFC) {
    for (std::uint8_t p : song.pans) put8(b, p);
  }

  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const S3mInstrument& ins = song.instruments[i];
    align16(b);
    headers.push_back(b.size());
    if (!ins.nullPointer) set16(b, instrumentPointers + 2 * i, static_cast<std::uint32_t>(b.size() / 16));
    put8(b, ins.type);
    putText(b, "dosname.smp", 12);
    put8(b, 0), put16(b, 0);  // data pointer, filled in below
    put32(b, ins.lengthField.value_or(static_cast<std::uint32_t>(ins.data.size())));
    put32(b, ins.loopStart), put32(b, ins.loopEnd);
    put8(b, ins.volume), put8(b, 0), put8(b, 0), put8(b, ins.flags);
    put32(b, ins.c4Rate);
    b.resize(b.size() + 12, 0);
    putText(b, ins.name, 28);
    putText(b, "SCRS", 4);
  }
  for (std::size_t i = 0; i < song.patterns.size(); ++i) {
    const S3mPattern& p = song.patterns[i];
    align16(b);
    if (!p.nullPointer) set16(b, patternPointers + 2 * i, static_cast<std::uint32_t>(b.size() / 16));
    put16(b, p.lengthField.value_or(static_cast<std::uint16_t>(p.packed.size() + 2)));
    b.insert(b.end(), p.packed.begin(), p.packed.end());
  }
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    align16(b);
    const std::uint32_t paragraph = static_cast<std::uint32_t>(b.size() / 16);
    b[headers[i] + 0x0D] = static_cast<std::uint8_t>(paragraph >> 16);
    set16(b, headers[i] + 0x0E, paragraph);
    b.insert(b.end(), song.instruments[i].data.begin(), song.instruments[i].data.end());
  }
  return b;
}

// The same, padded with zeros to at least 1084 bytes (the most a load reads
// before it knows the format), so that a cut counts from a known size.
inline std::vector<std::uint8_t> buildS3m(const S3mSong& song) {
  std::vector<std::uint8_t> b = buildS3mExact(song);
  if (b.size() < 1084) b.resize(1084, 0);
  return b;
}

}  // namespace zv::testing
