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
#include "player/s3m_builder.h"
#include "player/xm_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace zv::testing;

// Builds small songs in memory and writes them as seven module files, the same songs on every run.
// Each song function fills a builder's struct, and main turns the results into bytes with buildXm,
// buildMod or buildS3m before it writes the first file. The XM samples come from wave(), a square
// wave of eight values at -amplitude, then eight at +amplitude, so one period is 16 values.
std::vector<std::int32_t> wave(std::size_t n, std::int32_t amplitude) {
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = (i / 8) % 2 ? amplitude : -amplitude;
  return v;
}

// The two XM seeds differ only in name and in flag bit 0, which selects linear or Amiga
// frequencies; patterns and instruments are shared.
XmSong xmSong(bool linear) {
  XmSong s;
  s.name = linear ? "linear" : "amiga";
  s.flags = linear ? 1 : 0;
  s.songLength = 3;
  s.orders = {0, 1, 0};
  s.restart = 1;
  s.channels = 4;
  XmPattern p0;
  // The packed data must hold rows times channels cells, here 8 x 4 = 32. A byte with bit 7 set is
  // a mask whose bits 0 to 4 say which of note, instrument, volume, effect and parameter follow,
  // so 0x80 alone is an empty cell and 0x98 brings only an effect and its parameter.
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
  // Only row 0 carries data: key-off (97), a note, a volume slide and speed 3, one per channel.
  // The twelve 0x80 bytes are the three empty rows.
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
  // Sustain and loop positions are indices into volPoints, not ticks: the sustain holds at {8,
  // 40}, and the loop runs from {0, 64} to {8, 40}.
  lead.volSustain = 1;
  lead.volLoopStart = 0;
  lead.volLoopEnd = 1;
  lead.panPoints = {{0, 0}, {20, 64}};
  lead.panType = 1;
  lead.fadeout = 0x400;
  lead.vibType = 1, lead.vibSweep = 4, lead.vibDepth = 8, lead.vibRate = 6;
  XmSample loop8;
  loop8.values = wave(256, 100);
  // The loop ends at 32 + 192 = 224, inside the 256 values, and spans twelve whole periods of the
  // wave, so it joins without a jump.
  loop8.loopStart = 32, loop8.loopLength = 192, loop8.loopType = 1;
  loop8.finetune = 16;
  lead.samples = {loop8};

  XmInstrument bass;
  bass.name = "bass";
  bass.keymap.fill(0);
  // The keymap counts from 0 while pattern notes count from 1, so index 48 is note 49 (C-4). From
  // there up the second sample plays, below it the first; the order in bass.samples has to match.
  for (std::size_t n = 48; n < 96; ++n) bass.keymap[n] = 1;
  XmSample plain;
  plain.values = wave(64, 90);
  XmSample wide;
  wide.is16 = true;
  wide.values = wave(200, 20000);
  // Loop lengths are in bytes: 200 values of 16 bits make 400, so the ping-pong loop covers the
  // whole sample.
  wide.loopStart = 0, wide.loopLength = 400, wide.loopType = 2;
  wide.relativeNote = -12;
  bass.samples = {plain, wide};
  s.instruments = {lead, bass};
  return s;
}

// The signature and channels must agree, as 12CH does with 12. Cells are set by row and channel,
// each holding period, sample, effect and parameter. The pattern loop sits on channels - 1, so the
// last channel is used whatever the count.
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
  // Rises from 0 to 126, the last even value that fits a signed byte.
  for (int i = 0; i < 64; ++i) b.data.push_back(static_cast<std::int8_t>(i * 2));
  b.volume = 40;
  s.samples = {a, b};
  return s;
}

// An S3M on four channels (two left, two right) with a looping and a plain
// sample, two patterns and a skipped order; the pan values follow the header.
S3mSong s3mSong(bool amigaLimits) {
  S3mSong s;
  s.title = amigaLimits ? "amiga s3m" : "s3m";
  s.flags = amigaLimits ? 0x10 : 0x40;
  // 0xFE is the skipped order and 0xFF ends the list; the others are pattern numbers.
  s.orders = {0, 0xFE, 1, 0, 0xFF};
  s.defaultPanFlag = 0xFC;
  // Bit 5 marks the pan as given and the low four bits hold it: channels 0 to 3 get 0, 5, 10 and
  // 15.
  for (std::size_t c = 0; c < 32; ++c) s.pans[c] = static_cast<std::uint8_t>(0x20 | (c * 5 % 16));
  S3mInstrument loop;
  for (int i = 0; i < 600; ++i) loop.data.push_back(static_cast<std::uint8_t>((i / 10) % 2 ? 0xC0 : 0x40));
  loop.loopStart = 100, loop.loopEnd = 600, loop.flags = 1;
  loop.volume = 60;
  S3mInstrument plain;
  for (int i = 0; i < 200; ++i) plain.data.push_back(static_cast<std::uint8_t>(128 + i / 2));
  // Twice the usual 8363 Hz, so this sample sounds an octave higher.
  plain.c4Rate = 16726;
  s.instruments = {loop, plain};
  // Each cell lists row, channel, note, instrument, volume, effect and parameter, with -1 for no
  // note or volume. A note has its octave in the high four bits and its semitone in the low four,
  // so 0x54 is E in octave 5; 0xFE cuts the note.
  s.patterns = {
      {.packed = packS3mPattern({{0, 0, 0x40, 1, 40},
                       {0, 1, 0x54, 2, -1, cmd('H'), 0x46},
                       {1, 0, -1, 0, -1, cmd('D'), 0x0F},
                       {2, 2, 0x32, 1, -1, cmd('G'), 0x20},
                       {3, 3, 0x47, 2, 20, cmd('Q'), 0x13},
                       {4, 0, -1, 0, -1, cmd('S'), 0xB2},
                       {6, 1, -1, 0, -1, cmd('A'), 0x03},
                       {8, 0, -1, 0, -1, cmd('C'), 0x00}})},
      {.packed = packS3mPattern({{0, 0, 0x30, 2, -1, cmd('O'), 0x01},
                       {0, 1, 0xFE, 0},
                       {1, 2, -1, 0, -1, cmd('T'), 0x60},
                       {2, 3, 0x50, 1, -1, cmd('J'), 0x37},
                       {3, 0, -1, 0, -1, cmd('B'), 0x00}})},
  };
  return s;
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
      {"fast.s3m", buildS3m(s3mSong(false))},
      {"amiga.s3m", buildS3m(s3mSong(true))},
  };
  // Stops at the first file that cannot be written; those already written stay.
  for (const auto& [name, bytes] : seeds) {
    if (!writeFile(dir / name, bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (dir / name).string().c_str());
      return 1;
    }
  }
  return 0;
}
