/*
 * Checks a song and turns it into the bytes of an XM module. songProblems walks the whole song and
 * gathers messages, while writeXm sends the header, patterns and instruments through one
 * ByteWriter that appends to a single vector. The records follow one another without an offset
 * table, so the order of the writes is the file format. writeXm neither validates nor reports
 * errors and narrows numbers to their field widths, so it should only get a song for which
 * songProblems returned an empty list.
 */
#include "xm_writer.h"

#include <algorithm>

namespace zv::zwipo {

namespace {

// Sizes of the fixed records as FastTracker II writes them.
constexpr std::uint32_t headerSize = 276;            // from offset 60: 20 bytes of fields + the 256-byte order table
// 4 bytes for this size, 1 for the packing type, 2 for the rows and 2 for the packed length.
constexpr std::uint32_t patternHeaderSize = 9;
constexpr std::uint32_t instrumentHeaderSize = 263;  // with samples: 241 bytes of fields + 22 reserved
constexpr std::uint32_t sampleHeaderSize = 40;
constexpr std::size_t maxEnvelopePoints = 12;

// Appends little-endian fields to a vector it only refers to, so that vector must outlive the
// writer.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(unsigned v) { out_.push_back(static_cast<std::uint8_t>(v)); }
  // Low byte first: 0x0104 goes out as 04 01.
  void u16(unsigned v) {
    u8(v & 0xFFu);
    u8((v >> 8) & 0xFFu);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFFu);
    u16(v >> 16);
  }
  // Fixed-width text, cut or padded with the given byte.
  void text(const std::string& s, std::size_t width, std::uint8_t pad = 0) {
    // A text that fills the width gets no terminating zero; readers rely on the fixed width.
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : pad);
  }
  void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void bytes(const std::vector<std::uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
  std::vector<std::uint8_t>& out_;
};

std::uint32_t bytesPerValue(const Sample& s) { return s.sixteenBit ? 2u : 1u; }

// Disabled envelopes are checked too, because their points are written to the file all the same.
void envelopeProblems(const Envelope& e, const std::string& where, std::vector<std::string>& out) {
  if (e.points.size() > maxEnvelopePoints) out.push_back(where + ": more than 12 points");
  if (e.enabled && e.points.empty()) out.push_back(where + ": enabled without points");
  for (std::size_t i = 0; i < e.points.size(); ++i) {
    if (e.points[i].value > 64) out.push_back(where + ": point value above 64");
    if (i == 0 && e.points[i].tick != 0) out.push_back(where + ": first point not at tick 0");
    // Equal ticks are refused as well, so two points can't share a position.
    if (i > 0 && e.points[i].tick <= e.points[i - 1].tick) out.push_back(where + ": point ticks not rising");
  }
  const int count = static_cast<int>(e.points.size());
  // An unset point passes; a set one must index an existing point, so on an envelope without
  // points every set index fails.
  auto inRange = [count](const std::optional<int>& p) { return !p || (*p >= 0 && *p < count); };
  if (!inRange(e.sustain) || !inRange(e.loopStart) || !inRange(e.loopEnd))
    out.push_back(where + ": sustain or loop point beyond the points");
  // The first test catches a lone start or end, so both hold values by the time they are compared.
  // Start equal to end is accepted.
  if (e.loopStart.has_value() != e.loopEnd.has_value() || (e.loopStart && *e.loopStart > *e.loopEnd))
    out.push_back(where + ": loop needs a start not after its end");
}

void sampleProblems(const Sample& s, const std::string& where, std::vector<std::string>& out) {
  // 8-bit samples are also held in 16-bit values, so their narrower range has to be checked here.
  const std::int16_t lo = s.sixteenBit ? INT16_MIN : -128;
  const std::int16_t hi = s.sixteenBit ? INT16_MAX : 127;
  if (std::any_of(s.values.begin(), s.values.end(), [&](std::int16_t v) { return v < lo || v > hi; }))
    out.push_back(where + ": value outside the sample width");
  if (s.volume > 64) out.push_back(where + ": volume above 64");
  if (s.loop != LoopType::none) {
    if (s.loopLength == 0) out.push_back(where + ": loop of length 0");
    // Loop positions count values, not bytes. The sum is taken in 64 bits so that a huge start
    // plus length can't wrap round and pass. A loop ending exactly at the data's end is fine: 0 +
    // 6400 for the lead's 6400 values.
    if (std::uint64_t{s.loopStart} + s.loopLength > s.values.size()) out.push_back(where + ": loop beyond the data");
  }
}

void instrumentProblems(const Instrument& in, const std::string& where, std::vector<std::string>& out) {
  if (in.samples.size() > 16) out.push_back(where + ": more than 16 samples");
  // The minimum of 1 lets an instrument without samples keep a keymap of zeros.
  if (std::any_of(in.keymap.begin(), in.keymap.end(), [&](std::uint8_t k) { return k >= std::max<std::size_t>(in.samples.size(), 1); }))
    out.push_back(where + ": keymap names a missing sample");
  envelopeProblems(in.volumeEnvelope, where + " volume envelope", out);
  envelopeProblems(in.panningEnvelope, where + " panning envelope", out);
  if (in.vibrato.type > 3 || in.vibrato.depth > 15 || in.vibrato.rate > 63) out.push_back(where + ": auto-vibrato out of range");
  if (in.fadeout > 0xFFF) out.push_back(where + ": fadeout above FFFh");
  for (std::size_t s = 0; s < in.samples.size(); ++s) sampleProblems(in.samples[s], where + " sample " + std::to_string(s), out);
}

void writeHeader(ByteWriter& w, const Song& song) {
  w.text("Extended Module: ", 17);
  w.text(song.name, 20);
  w.u8(0x1A);
  w.text(song.tracker, 20);
  w.u16(0x0104);
  // The size counts its own 4 bytes: 4 + 8 fields of 2 bytes + 256 order entries = 276.
  w.u32(headerSize);
  w.u16(static_cast<unsigned>(song.order.size()));
  w.u16(static_cast<unsigned>(song.restartPosition));
  w.u16(static_cast<unsigned>(song.channels));
  w.u16(static_cast<unsigned>(song.patterns.size()));
  w.u16(static_cast<unsigned>(song.instruments.size()));
  w.u16(song.linearFrequencies ? 1u : 0u);
  w.u16(static_cast<unsigned>(song.speed));
  w.u16(static_cast<unsigned>(song.bpm));
  for (std::size_t i = 0; i < 256; ++i) w.u8(i < song.order.size() ? song.order[i] : 0);
}

void writePattern(ByteWriter& w, const Pattern& p) {
  // Packed before anything is written, since the length precedes the data.
  const auto packed = packPattern(p);
  w.u32(patternHeaderSize);
  w.u8(0);  // packing type, always 0
  w.u16(static_cast<unsigned>(p.rows));
  w.u16(static_cast<unsigned>(packed.size()));
  w.bytes(packed);
}

void writeEnvelopePoints(ByteWriter& w, const Envelope& e) {
  // Writes all 12 slots, 48 bytes per envelope, whatever the number of points; the real count is
  // stored separately.
  for (std::size_t i = 0; i < maxEnvelopePoints; ++i) {
    const EnvelopePoint p = i < e.points.size() ? e.points[i] : EnvelopePoint{};
    w.u16(p.tick);
    w.u16(p.value);
  }
}

unsigned envelopeType(const Envelope& e) {
  // An envelope that is enabled with a sustain point but no loop gives 1 + 2 = 3. Testing
  // loopStart alone is enough, as songProblems demands both loop ends or neither.
  return (e.enabled ? 1u : 0u) | (e.sustain ? 2u : 0u) | (e.loopStart ? 4u : 0u);
}

// An unset index is written as 0, just like point 0; the bits from envelopeType tell the two
// apart.
void writeEnvelopeIndices(ByteWriter& w, const Envelope& e) {
  w.u8(static_cast<unsigned>(e.sustain.value_or(0)));
  w.u8(static_cast<unsigned>(e.loopStart.value_or(0)));
  w.u8(static_cast<unsigned>(e.loopEnd.value_or(0)));
}

// Lengths go out in bytes though Sample counts values. The 16-bit bass has 7400 values with a loop
// of 800 from 6600, which become 14800, 1600 and 13200.
void writeSampleHeader(ByteWriter& w, const Sample& s) {
  const std::uint32_t unit = bytesPerValue(s);
  const bool loops = s.loop != LoopType::none;
  w.u32(static_cast<std::uint32_t>(s.values.size()) * unit);
  w.u32(loops ? s.loopStart * unit : 0);
  w.u32(loops ? s.loopLength * unit : 0);
  w.u8(s.volume);
  w.u8(static_cast<std::uint8_t>(s.finetune));
  // The enumerators of LoopType land in the file as they are, so their numeric values are part of
  // the format.
  w.u8(static_cast<unsigned>(s.loop) | (s.sixteenBit ? 0x10u : 0u));
  w.u8(s.panning);
  w.u8(static_cast<std::uint8_t>(s.relativeNote));
  w.u8(0);  // reserved; ADPCM-compressed data would be marked here
  w.text(s.name, 22);
}

void writeInstrument(ByteWriter& w, const Instrument& in) {
  if (in.samples.empty()) {
    // 4 + 22 + 1 + 2 bytes; the keymap, envelopes and sample headers are left out entirely.
    w.u32(29);  // size, name, type and sample count only
    w.text(in.name, 22);
    w.u8(0);
    w.u16(0);
    return;
  }
  w.u32(instrumentHeaderSize);
  w.text(in.name, 22);
  w.u8(0);
  w.u16(static_cast<unsigned>(in.samples.size()));
  w.u32(sampleHeaderSize);
  for (std::uint8_t k : in.keymap) w.u8(k);
  writeEnvelopePoints(w, in.volumeEnvelope);
  writeEnvelopePoints(w, in.panningEnvelope);
  w.u8(static_cast<unsigned>(in.volumeEnvelope.points.size()));
  w.u8(static_cast<unsigned>(in.panningEnvelope.points.size()));
  writeEnvelopeIndices(w, in.volumeEnvelope);
  writeEnvelopeIndices(w, in.panningEnvelope);
  w.u8(envelopeType(in.volumeEnvelope));
  w.u8(envelopeType(in.panningEnvelope));
  w.u8(in.vibrato.type);
  w.u8(in.vibrato.sweep);
  w.u8(in.vibrato.depth);
  w.u8(in.vibrato.rate);
  w.u16(in.fadeout);
  w.zeros(instrumentHeaderSize - 241);
  // All headers come before the first sample's data, so these two loops can't be merged.
  for (const Sample& s : in.samples) writeSampleHeader(w, s);
  for (const Sample& s : in.samples) w.bytes(deltaEncode(s));
}

}  // namespace

Pattern::Pattern(int rowCount, int channelCount)
    : rows(rowCount), channels(channelCount), cells(static_cast<std::size_t>(rowCount * channelCount)) {}

// Cells lie row by row. Only the combined index is checked, so channel must stay below channels:
// with 8 channels, (0, 8) would reach the cell of (1, 0).
Cell& Pattern::at(int row, int channel) { return cells.at(static_cast<std::size_t>(row * channels + channel)); }

const Cell& Pattern::at(int row, int channel) const {
  return cells.at(static_cast<std::size_t>(row * channels + channel));
}

// Doesn't stop at the first problem, and the same message can appear once per offending cell.
std::vector<std::string> songProblems(const Song& song) {
  std::vector<std::string> out;
  if (song.channels < 1 || song.channels > 32) out.push_back("channel count outside 1..32");
  if (song.order.empty() || song.order.size() > 256) out.push_back("order list length outside 1..256");
  if (song.restartPosition < 0 || static_cast<std::size_t>(song.restartPosition) >= song.order.size())
    out.push_back("restart position beyond the order list");
  if (song.patterns.empty() || song.patterns.size() > 256) out.push_back("pattern count outside 1..256");
  if (song.instruments.size() > 128) out.push_back("more than 128 instruments");
  if (song.speed < 1 || song.speed > 31 || song.bpm < 32 || song.bpm > 255) out.push_back("speed or BPM out of range");
  for (std::uint8_t o : song.order)
    if (o >= song.patterns.size()) out.push_back("order list names a missing pattern");
  for (std::size_t p = 0; p < song.patterns.size(); ++p) {
    const Pattern& pat = song.patterns[p];
    const std::string where = "pattern " + std::to_string(p);
    if (pat.rows < 1 || pat.rows > 256) out.push_back(where + ": row count outside 1..256");
    if (pat.channels != song.channels || pat.cells.size() != static_cast<std::size_t>(pat.rows * pat.channels))
      out.push_back(where + ": cells do not match the channel count");
    else if (packPattern(pat).size() > 0xFFFF)
      out.push_back(where + ": packed data above 64 KB");
    for (const Cell& c : pat.cells) {
      if (c.note > keyOffNote || c.effect > 35) out.push_back(where + ": note or effect out of range");
      // Cells number instruments from 1 and use 0 for none, hence > rather than >=.
      if (c.instrument > song.instruments.size()) out.push_back(where + ": cell names a missing instrument");
    }
  }
  for (std::size_t i = 0; i < song.instruments.size(); ++i)
    instrumentProblems(song.instruments[i], "instrument " + std::to_string(i + 1), out);
  return out;
}

// Stores a cell as a flag byte plus its non-empty fields. Note 49 with instrument 1 and nothing
// else becomes 83 31 01 in hex; an empty cell is the single byte 80.
std::vector<std::uint8_t> packPattern(const Pattern& pattern) {
  std::vector<std::uint8_t> out;
  for (const Cell& c : pattern.cells) {
    // Effect 0 with a parameter is an arpeggio, so either being non-zero keeps both.
    const bool hasEffect = c.effect != 0 || c.param != 0;
    const std::uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    const bool present[5] = {c.note != 0, c.instrument != 0, c.volume != 0, hasEffect, hasEffect};
    if (std::all_of(std::begin(present), std::end(present), [](bool b) { return b; })) {
      out.insert(out.end(), std::begin(fields), std::end(fields));  // the note byte (< 80h) opens a raw cell
      continue;
    }
    std::uint8_t flag = 0x80;
    // Bit i stands for fields[i], so the order of that array is fixed by the format.
    for (int i = 0; i < 5; ++i)
      if (present[i]) flag = static_cast<std::uint8_t>(flag | (1u << i));
    out.push_back(flag);
    for (int i = 0; i < 5; ++i)
      if (present[i]) out.push_back(fields[i]);
  }
  return out;
}

// Stores each value as the difference from the one before, starting from 0: 10, 12, 9 becomes 0A
// 02 FD. Differences wrap at the sample width, and the reader's sum wraps back: in 8 bits, -100 to
// 100 is stored as C8 (200).
std::vector<std::uint8_t> deltaEncode(const Sample& sample) {
  std::vector<std::uint8_t> out;
  out.reserve(sample.values.size() * bytesPerValue(sample));
  ByteWriter w(out);
  int previous = 0;
  for (std::int16_t v : sample.values) {
    const auto delta = static_cast<unsigned>(v - previous);
    if (sample.sixteenBit)
      w.u16(delta & 0xFFFFu);
    else
      w.u8(delta & 0xFFu);
    previous = v;
  }
  return out;
}

std::vector<std::uint8_t> writeXm(const Song& song) {
  std::vector<std::uint8_t> out;
  ByteWriter w(out);
  writeHeader(w, song);
  for (const Pattern& p : song.patterns) writePattern(w, p);
  for (const Instrument& in : song.instruments) writeInstrument(w, in);
  return out;
}

}  // namespace zv::zwipo
