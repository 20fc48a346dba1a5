// Writes the fuzzers' seed corpus into the directory given: small modules of
// each format, made by the test suite's module builders, each using the
// features its converter and the engine handle (patterns with notes and
// effects, looping 8- and 16-bit samples, envelopes, several channel counts).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/mod_builder.h"
#include "player/xm_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace zv::testing;

std::vector<std::int32_t> wave(std::size_t n, std::int32_t amplitude) {
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = (i / 8) % 2 ? amplitude : -amplitude;
  return v;
}

XmSong xmSong(bool linear) {
  XmSong s;
  s.name = linear ? "linear" : "amiga";
  s.flags = linear ? 1 : 0;
  s.songLength = 3;
  s.orders = {0, 1, 0};
  s.restart = 1;
  s.channels = 4;
  XmPattern p0;
  p0.rows = 8;
  // Row 0: C-4 instrument 1 with vibrato; channel 1 E-4 instrument 2, volume
  // slide in the volume column; row 2: portamento; row 4: pattern loop; row 7: break.
  p0.packed = {0x9F, 49, 1, 0x40, 0x04, 0x37, 0x87, 53, 2, 0x68, 0x80, 0x80,
               0x80, 0x80, 0x80, 0x80,
               0x99, 61, 0x03, 0x20, 0x80, 0x80, 0x80,
               0x80, 0x80, 0x80, 0x80,
               0x98, 0x0E, 0x62, 0x80, 0x80, 0x80,
               0x80, 0x80, 0x80, 0x80,
               0x80, 0x80, 0x80, 0x80,
               0x98, 0x0D, 0x00, 0x80, 0x80, 0x80};
  XmPattern p1;
  p1.rows = 4;
  p1.packed = {0x83, 97, 1, 0x83, 50, 2, 0x98, 0x0A, 0x0F, 0x98, 0x0F, 0x03,
               0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  s.patterns = {p0, p1};

  XmInstrument lead;
  lead.name = "lead";
  lead.keymap.fill(0);
  lead.volPoints = {{0, 64}, {8, 40}, {30, 0}};
  lead.volType = 7;  // on, sustain, loop
  lead.volSustain = 1;
  lead.volLoopStart = 0;
  lead.volLoopEnd = 1;
  lead.panPoints = {{0, 0}, {20, 64}};
  lead.panType = 1;
  lead.fadeout = 0x400;
  lead.vibType = 1, lead.vibSweep = 4, lead.vibDepth = 8, lead.vibRate = 6;
  XmSample loop8;
  loop8.values = wave(256, 100);
  loop8.loopStart = 32, loop8.loopLength = 192, loop8.loopType = 1;
  loop8.finetune = 16;
  lead.samples = {loop8};

  XmInstrument bass;
  bass.name = "bass";
  bass.keymap.fill(0);
  for (std::size_t n = 48; n < 96; ++n) bass.keymap[n] = 1;
  XmSample plain;
  plain.values = wave(64, 90);
  XmSample wide;
  wide.is16 = true;
  wide.values = wave(200, 20000);
  wide.loopStart = 0, wide.loopLength = 400, wide.loopType = 2;
  wide.relativeNote = -12;
  bass.samples = {plain, wide};
  s.instruments = {lead, bass};
  return s;
}

ModSong modSong(const std::string& signature, std::uint16_t channels) {
  ModSong s;
  s.signature = signature;
  s.channels = channels;
  s.songLength = 2;
  s.orders[0] = 0, s.orders[1] = 1;
  ModPattern p0(channels), p1(channels);
  p0.set(0, 0, {428, 1, 0x0, 0x37});            // arpeggio
  p0.set(0, 1, {320, 2, 0xC, 0x30});            // set volume
  p0.set(4, 0, {0, 0, 0x4, 0x46});              // vibrato
  p0.set(8, 1, {214, 2, 0x3, 0x10});            // portamento
  p0.set(12, channels - 1, {0, 0, 0xE, 0x62});  // pattern loop
  p0.set(16, 0, {0, 0, 0xF, 0x04});             // speed
  p0.set(20, 0, {0, 0, 0xD, 0x00});             // break
  p1.set(0, 0, {856, 1, 0x9, 0x02});            // sample offset
  p1.set(1, 1, {0, 0, 0xA, 0x04});              // volume slide
  p1.set(2, 0, {113, 1, 0xE, 0x93});            // retrigger
  p1.set(3, 0, {0, 0, 0xB, 0x00});              // position jump
  s.patterns = {p0, p1};
  ModSample a;
  a.name = "square";
  for (int i = 0; i < 512; ++i) a.data.push_back(static_cast<std::int8_t>((i / 16) % 2 ? 80 : -80));
  a.loopStart = 64, a.loopLength = 128;
  a.finetune = 3;
  ModSample b;
  b.name = "click";
  for (int i = 0; i < 64; ++i) b.data.push_back(static_cast<std::int8_t>(i * 2));
  b.volume = 40;
  s.samples = {a, b};
  return s;
}

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v), b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// An S3M on two channels with one looping sample and one pattern: header,
// orders and pointers, the instrument at 70h, the pattern at C0h, the sample
// data at 200h.
Bytes s3mSong() {
  Bytes b(0x200 + 600, 0);
  const std::string title = "seed s3m";
  std::copy(title.begin(), title.end(), b.begin());
  b[0x1C] = 0x1A, b[0x1D] = 16;
  put16(b, 0x20, 3);  // orders
  put16(b, 0x22, 1);  // instruments
  put16(b, 0x24, 1);  // patterns
  put16(b, 0x28, 0x1320);
  put16(b, 0x2A, 2);
  std::copy_n("SCRM", 4, b.begin() + 0x2C);
  b[0x30] = 64, b[0x31] = 6, b[0x32] = 125, b[0x33] = 0xB0, b[0x35] = 0xFC;
  for (std::size_t c = 0; c < 32; ++c) b[0x40 + c] = c < 2 ? static_cast<std::uint8_t>(c * 8) : 0xFF;
  b[0x60] = 0, b[0x61] = 0xFE, b[0x62] = 0xFF;
  put16(b, 0x63, 0x07);  // instrument at 70h
  put16(b, 0x65, 0x0C);  // pattern at C0h
  for (std::size_t c = 0; c < 32; ++c) b[0x67 + c] = static_cast<std::uint8_t>(0x20 | (c % 16));

  const std::size_t ins = 0x70;
  b[ins] = 1;
  put16(b, ins + 0x0E, 0x20);  // data at 200h
  put16(b, ins + 0x10, 600);
  put16(b, ins + 0x14, 100);
  put16(b, ins + 0x18, 600);
  b[ins + 0x1C] = 60, b[ins + 0x1F] = 1;
  put16(b, ins + 0x20, 8363);
  std::copy_n("SCRS", 4, b.begin() + ins + 0x4C);

  // Row 0: C-4 with instrument 1 and volume 40 on channel 0, E-5 with a
  // vibrato (H) on channel 1; row 1: a volume slide (D); the other rows empty.
  const Bytes rows = {0x60, 0x40, 1, 40, 0xA1, 0x54, 1, 'H' - '@', 0x46, 0x00,
                      0x80, 'D' - '@', 0x0F, 0x00};
  const std::size_t pattern = 0xC0;
  std::size_t at = pattern + 2;
  for (std::uint8_t v : rows) b[at++] = v;
  at += 62;  // 62 empty rows: a 00h each
  put16(b, pattern, static_cast<std::uint32_t>(at - pattern));
  for (std::size_t i = 0; i < 600; ++i) b[0x200 + i] = static_cast<std::uint8_t>((i / 10) % 2 ? 0xC0 : 0x40);
  return b;
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"linear.xm", buildXm(xmSong(true))},
      {"amiga.xm", buildXm(xmSong(false))},
      {"four.mod", buildMod(modSong("M.K.", 4))},
      {"six.mod", buildMod(modSong("6CHN", 6))},
      {"twelve.mod", buildMod(modSong("12CH", 12))},
      {"two.s3m", s3mSong()},
  };
  for (const auto& [name, bytes] : seeds) {
    if (!writeFile(dir / name, bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / name).string().c_str());
      return 1;
    }
  }
  return 0;
}
