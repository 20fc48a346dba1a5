#pragma once
// A tiny MOD writer for tests: title, 31 sample headers, song length,
// restart byte, order table, signature, the patterns the order table names
// and the sample data. Every field can be set to a value the format forbids.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::testing {

struct ModSample {
  std::string name;
  std::vector<std::int8_t> data;  // the file's bytes; their count / 2 is the length field
  std::int32_t lengthWords = -1;  // overrides the length field (the data stays as given)
  std::uint8_t finetune = 0;      // the low nibble counts
  std::uint8_t volume = 64;
  std::uint16_t loopStart = 0, loopLength = 1;  // in words; a length of 1 word is no loop
};

// One cell as the file stores it.
struct ModCell {
  std::uint16_t period = 0;  // 12 bits
  std::uint8_t instrument = 0;
  std::uint8_t effect = 0;  // 0..F
  std::uint8_t param = 0;
};

inline std::array<std::uint8_t, 4> modCellBytes(const ModCell& c) {
  return {static_cast<std::uint8_t>((c.instrument & 0xF0) | ((c.period >> 8) & 0x0F)),
          static_cast<std::uint8_t>(c.period), static_cast<std::uint8_t>((c.instrument << 4) | (c.effect & 0x0F)),
          c.param};
}

struct ModPattern {
  explicit ModPattern(std::uint16_t width) : channels(width), cells(64u * width) {}
  ModPattern& set(std::uint32_t row, std::uint32_t channel, ModCell c) {
    cells[row * channels + channel] = c;
    return *this;
  }
  std::uint16_t channels;
  std::vector<ModCell> cells;  // 64 rows of `channels` cells
};

struct ModSong {
  std::string title = "test mod";
  std::string signature = "M.K.";
  std::uint16_t channels = 4;  // cells per row in the patterns written
  std::uint8_t songLength = 1;
  std::uint8_t restart = 127;
  std::array<std::uint8_t, 128> orders{};
  std::vector<ModPattern> patterns;  // written in order, as many as given
  std::vector<ModSample> samples;    // up to 31; the rest are empty
};

namespace mod_detail {
inline void put8(std::vector<std::uint8_t>& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void put16be(std::vector<std::uint8_t>& b, std::uint32_t v) { put8(b, v >> 8), put8(b, v); }
inline void putText(std::vector<std::uint8_t>& b, const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put8(b, i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}
}  // namespace mod_detail

inline std::vector<std::uint8_t> buildMod(const ModSong& song) {
  using namespace mod_detail;
  std::vector<std::uint8_t> b;
  putText(b, song.title, 20);
  for (std::size_t i = 0; i < 31; ++i) {
    const ModSample s = i < song.samples.size() ? song.samples[i] : ModSample{};
    putText(b, s.name, 22);
    put16be(b, s.lengthWords >= 0 ? static_cast<std::uint32_t>(s.lengthWords)
                                  : static_cast<std::uint32_t>(s.data.size() / 2));
    put8(b, s.finetune), put8(b, s.volume);
    put16be(b, s.loopStart), put16be(b, s.loopLength);
  }
  put8(b, song.songLength), put8(b, song.restart);
  b.insert(b.end(), song.orders.begin(), song.orders.end());
  putText(b, song.signature, 4);
  for (const ModPattern& p : song.patterns) {
    for (const ModCell& c : p.cells) {
      const auto bytes = modCellBytes(c);
      b.insert(b.end(), bytes.begin(), bytes.end());
    }
  }
  for (const ModSample& s : song.samples) {
    for (std::int8_t v : s.data) put8(b, static_cast<std::uint8_t>(v));
  }
  return b;
}

}  // namespace zv::testing
