/*
 * Turns rows of cells into a compact byte stream and back, and moves instrument, envelope and
 * sample records between structs and their bytes in emulated memory. packRow builds a row outside
 * the store and appends it at the cursor; unpackRow and locatePatternRow walk that stream, both
 * using eventLength to step over events. Reading and writing a record share one field list per
 * layout. The address functions go from the song's table to a head and on to what stands behind
 * it, passing on 0 when a link is missing.
 */
#include "player/loader/song_data.h"

#include "platform/memory.h"

namespace zv::player {

// Index 128 is finetune 0 and holds 8363; index 0 is a full semitone lower, 8363 / 2^(1/12) =
// 7893.6, rounded to 7894.
const std::array<std::uint16_t, 256> c4RateTable{
    7894, 7897, 7901, 7904, 7908, 7911, 7915, 7919, 7922, 7926, 7929, 7933, 7936, 7940, 7944, 7947,
    7951, 7954, 7958, 7962, 7965, 7969, 7972, 7976, 7980, 7983, 7987, 7990, 7994, 7998, 8001, 8005,
    8008, 8012, 8016, 8019, 8023, 8027, 8030, 8034, 8037, 8041, 8045, 8048, 8052, 8056, 8059, 8063,
    8066, 8070, 8074, 8077, 8081, 8085, 8088, 8092, 8096, 8099, 8103, 8107, 8110, 8114, 8118, 8121,
    8125, 8129, 8132, 8136, 8140, 8143, 8147, 8151, 8154, 8158, 8162, 8165, 8169, 8173, 8176, 8180,
    8184, 8187, 8191, 8195, 8199, 8202, 8206, 8210, 8213, 8217, 8221, 8225, 8228, 8232, 8236, 8239,
    8243, 8247, 8251, 8254, 8258, 8262, 8265, 8269, 8273, 8277, 8280, 8284, 8288, 8292, 8295, 8299,
    8303, 8307, 8310, 8314, 8318, 8322, 8325, 8329, 8333, 8337, 8340, 8344, 8348, 8352, 8355, 8359,
    8363, 8367, 8371, 8374, 8378, 8382, 8386, 8389, 8393, 8397, 8401, 8405, 8408, 8412, 8416, 8420,
    8424, 8427, 8431, 8435, 8439, 8443, 8446, 8450, 8454, 8458, 8462, 8466, 8469, 8473, 8477, 8481,
    8485, 8488, 8492, 8496, 8500, 8504, 8508, 8511, 8515, 8519, 8523, 8527, 8531, 8535, 8538, 8542,
    8546, 8550, 8554, 8558, 8562, 8565, 8569, 8573, 8577, 8581, 8585, 8589, 8593, 8596, 8600, 8604,
    8608, 8612, 8616, 8620, 8624, 8627, 8631, 8635, 8639, 8643, 8647, 8651, 8655, 8659, 8663, 8667,
    8670, 8674, 8678, 8682, 8686, 8690, 8694, 8698, 8702, 8706, 8710, 8714, 8718, 8721, 8725, 8729,
    8733, 8737, 8741, 8745, 8749, 8753, 8757, 8761, 8765, 8769, 8773, 8777, 8781, 8785, 8789, 8793,
    8797, 8801, 8804, 8808, 8812, 8816, 8820, 8824, 8828, 8832, 8836, 8840, 8844, 8848, 8852, 8856,
};

// --- packed rows

std::size_t packRowBytes(RowBuffer& row, PackedRow& out, std::uint16_t& channelCount) {
  std::size_t n = 0;
  for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
    Cell& c = row.cells[ch];
    auto flag = static_cast<std::uint8_t>(ch);
    // Either one present stores both bytes; the absent one goes out and comes back as FFh.
    if (c.note != kNoNote || c.instrument != kNoInstrument) flag |= event_flag::kNoteInstrument;
    // Effect 00h with parameter 0 still makes an event, because the empty code is 7Fh.
    if (c.effect != fx::kNone || c.param != 0) flag |= event_flag::kEffect;
    if (c.volume != kNoVolume) flag |= event_flag::kVolume;
    // A channel number alone is no event. A stored flag has at least one field bit set, so it is
    // never 00h, even on channel 0, and 00h is free to close the row.
    if (flag & (event_flag::kNoteInstrument | event_flag::kEffect | event_flag::kVolume)) {
      if (channelCount < ch + 1) channelCount = static_cast<std::uint16_t>(ch + 1);
      out[n++] = flag;
      if (flag & event_flag::kNoteInstrument) {
        out[n++] = c.note;
        out[n++] = c.instrument;
      }
      if (flag & event_flag::kEffect) {
        // Bit 7 announces a parameter. On channel 3, note 45h, instrument 2, effect 0Ah with
        // parameter 04h becomes 63h 45h 02h 8Ah 04h; with parameter 0 the last two bytes shrink to
        // 0Ah.
        out[n++] = static_cast<std::uint8_t>(c.param ? c.effect | event_flag::kHasParam : c.effect);
        if (c.param) out[n++] = c.param;
      }
      if (flag & event_flag::kVolume) out[n++] = c.volume;
    }
    c = Cell{};
  }
  out[n++] = 0x00;
  return n;
}

bool packRow(Memory& memory, RowBuffer& row, StoreCursor& store, std::uint16_t& channelCount) {
  // packRowBytes empties the row and raises the count it is given, so it works on copies; the
  // caller's own change only once the bytes are known to fit.
  RowBuffer copy = row;
  std::uint16_t count = channelCount;
  PackedRow bytes;
  const std::size_t n = packRowBytes(copy, bytes, count);
  if (n > store.room()) return false;
  memory.copyIn(store.position, bytes.data(), static_cast<std::uint32_t>(n));
  store.position += static_cast<std::uint32_t>(n);
  row = copy;
  channelCount = count;
  return true;
}

namespace {

// Bytes of the event whose flag byte is at address (flag included), given
// the effect byte behind it.
std::uint32_t eventLength(const Memory& memory, std::uint32_t address) {
  // The effect byte's bit 7 decides the length, so that byte is read too, at offset 3 behind note
  // and instrument, else at offset 1. Flag 63h with effect byte 8Ah gives 1 + 2 + 2 = 5.
  const std::uint8_t flag = memory.read8(address);
  std::uint32_t n = 1;
  if (flag & event_flag::kNoteInstrument) n += 2;
  if (flag & event_flag::kEffect) n += (memory.read8(address + n) & event_flag::kHasParam) ? 2 : 1;
  if (flag & event_flag::kVolume) n += 1;
  return n;
}

}  // namespace

std::uint32_t unpackRow(const Memory& memory, std::uint32_t address, std::uint32_t storeEnd, RowBuffer& row) {
  row.clear();
  while (address < storeEnd) {
    const std::uint8_t flag = memory.read8(address);
    if (flag == 0) return address + 1;
    const std::uint32_t length = eventLength(memory, address);
    // An event that would run past the store is dropped whole, before its cell is touched.
    if (length > storeEnd - address) return storeEnd;
    // The mask yields 0..31, so every possible flag byte indexes a real cell.
    Cell& c = row.cells[flag & event_flag::kChannelMask];
    std::uint32_t at = address + 1;
    if (flag & event_flag::kNoteInstrument) {
      c.note = memory.read8(at++);
      c.instrument = memory.read8(at++);
    }
    if (flag & event_flag::kEffect) {
      const std::uint8_t e = memory.read8(at++);
      c.effect = e & 0x7F;
      c.param = (e & event_flag::kHasParam) ? memory.read8(at++) : 0;
    }
    if (flag & event_flag::kVolume) c.volume = memory.read8(at++);
    address = at;
  }
  return storeEnd;
}

std::uint32_t locatePatternRow(const Memory& memory, const SongHeader& song, std::uint8_t pattern, std::uint16_t row,
                               std::uint32_t storeEnd) {
  // Rows vary in length, so row r is reached by stepping over r closing zeros. The pattern's own
  // row count is not consulted: a row past its last one would run on into whatever follows in the
  // store, so row must not exceed patternLastRow.
  std::uint32_t address = song.patternTable[pattern];
  if (address == 0) return 0;
  for (std::uint16_t r = 0; r < row && address < storeEnd; ++r) {
    while (address < storeEnd && memory.read8(address) != 0) address += eventLength(memory, address);
    ++address;
  }
  return address < storeEnd ? address : 0;
}

// --- records in the store

namespace {

// Sequential little-endian access to one record's bytes. Each record's
// layout is written once, as a list of its fields in order (below); reading
// and writing walk the same list. A record is read from a copy of its bytes,
// taken from memory in one piece.
class RecordReader {
 public:
  explicit RecordReader(const std::uint8_t* bytes) : at_(bytes) {}
  void operator()(std::uint8_t& v) { v = *at_++; }
  void operator()(std::uint16_t& v) {
    v = static_cast<std::uint16_t>(at_[0] | (at_[1] << 8));
    at_ += 2;
  }
  void operator()(std::uint32_t& v) {
    // The top byte is widened first: as an int, 80h or more shifted by 24 would reach the sign
    // bit.
    v = at_[0] | (at_[1] << 8) | (at_[2] << 16) | (std::uint32_t{at_[3]} << 24);
    at_ += 4;
  }
  template <class T, std::size_t N>
  void operator()(std::array<T, N>& a) {
    for (auto& v : a) {
      // Names are char arrays, and a char cannot bind to the uint8_t overload, so one-byte
      // elements are handled here.
      if constexpr (sizeof(T) == 1) {
        v = static_cast<T>(*at_++);
      } else {
        (*this)(v);
      }
    }
  }

 private:
  const std::uint8_t* at_;
};

// Writes each field straight to memory, with no buffer between. The operators take const
// references because the write functions pass const records.
class RecordWriter {
 public:
  RecordWriter(Memory& m, std::uint32_t at) : m_(m), at_(at) {}
  void operator()(const std::uint8_t& v) { m_.write8(at_++, v); }
  void operator()(const std::uint16_t& v) {
    m_.write16(at_, v);
    at_ += 2;
  }
  void operator()(const std::uint32_t& v) {
    m_.write32(at_, v);
    at_ += 4;
  }
  template <class T, std::size_t N>
  void operator()(const std::array<T, N>& a) {
    for (const auto& v : a) {
      if constexpr (sizeof(T) == 1) {
        m_.write8(at_++, static_cast<std::uint8_t>(v));
      } else {
        (*this)(v);
      }
    }
  }

 private:
  Memory& m_;
  std::uint32_t at_;
};

// The order of these calls is the stored layout: 29 + 1 + 1 = 31 bytes. A change here must be
// matched in kInstrumentHeadSize and the head_field offsets.
template <class Io, class Head>
void headFields(Io& io, Head& h) {
  io(h.name);
  io(h.hasEnvelopes);
  io(h.sampleCount);
}

template <class Io, class Shape>
void shapeFields(Io& io, Shape& e) {
  io(e.flags);
  io(e.points);
  io(e.x);
  io(e.y);
  io(e.sustain);
  io(e.loopStart);
  io(e.loopEnd);
}

// 48 for the keymap, 41 for each shape (2 + 24 + 12 + 3), then 4 + 2: 136 bytes, as
// kEnvelopeBlockSize says.
template <class Io, class Block>
void envelopeFields(Io& io, Block& e) {
  io(e.keymap);
  shapeFields(io, e.volEnv);
  shapeFields(io, e.panEnv);
  io(e.autoVibType);
  io(e.autoVibSweep);
  io(e.autoVibDepth);
  io(e.autoVibRate);
  io(e.fadeout);
}

// 23 + 4 x 4 + 1 + 2 + 4 + 5 = 51 bytes. sample_field relies on this order, with cardAddress at 23
// and muted at 48.
template <class Io, class Sample>
void sampleFields(Io& io, Sample& s) {
  io(s.name);
  io(s.cardAddress);
  io(s.sampleEnd);
  io(s.sampleLength);
  io(s.loopStart);
  io(s.defaultVolume);
  io(s.c4Rate);
  io(s.periodFactor);
  io(s.loopMode);
  io(s.sampleWidth);
  io(s.muted);
  io(s.samplePan);
  io(s.relativeNote);
}

// RecordReader checks no bounds, so Size must cover the whole field list; a longer list would read
// past the local buffer.
template <class Record, std::uint32_t Size, void (*Fields)(RecordReader&, Record&)>
Record readRecord(const Memory& memory, std::uint32_t address) {
  // A record at the top of memory wraps to its bottom, as every single
  // access does.
  std::array<std::uint8_t, Size> bytes;
  address &= Memory::kSize - 1;
  if (address <= Memory::kSize - Size) {
    memory.copyOut(address, bytes.data(), Size);
  } else {
    for (std::uint32_t i = 0; i < Size; ++i) bytes[i] = memory.read8(address + i);
  }
  RecordReader r(bytes.data());
  Record record;
  Fields(r, record);
  return record;
}

}  // namespace

InstrumentRecord readInstrumentHead(const Memory& memory, std::uint32_t address) {
  return readRecord<InstrumentRecord, kInstrumentHeadSize, headFields<RecordReader, InstrumentRecord>>(memory, address);
}

// The store's limit is not known here; the caller must have 31 bytes free at address.
void writeInstrumentHead(Memory& memory, std::uint32_t address, const InstrumentRecord& h) {
  RecordWriter w(memory, address);
  headFields(w, h);
}

EnvelopeBlock readEnvelopeBlock(const Memory& memory, std::uint32_t address) {
  return readRecord<EnvelopeBlock, kEnvelopeBlockSize, envelopeFields<RecordReader, EnvelopeBlock>>(memory, address);
}

void writeEnvelopeBlock(Memory& memory, std::uint32_t address, const EnvelopeBlock& e) {
  RecordWriter w(memory, address);
  envelopeFields(w, e);
}

SampleRecord readSampleRecord(const Memory& memory, std::uint32_t address) {
  return readRecord<SampleRecord, kSampleRecordSize, sampleFields<RecordReader, SampleRecord>>(memory, address);
}

void writeSampleRecord(Memory& memory, std::uint32_t address, const SampleRecord& s) {
  RecordWriter w(memory, address);
  sampleFields(w, s);
}

std::uint32_t instrumentAddress(const SongHeader& song, std::uint16_t instrument) {
  // The second test guards the fixed 128-entry table should instrumentCount be larger.
  if (instrument >= song.instrumentCount || instrument >= kMaxInstruments) return 0;
  return song.instrumentTable[instrument];
}

std::uint32_t envelopeBlockAddress(const Memory& memory, const SongHeader& song, std::uint16_t instrument) {
  const std::uint32_t head = instrumentAddress(song, instrument);
  if (head == 0) return 0;
  return envelopeBlockAddress(head, readInstrumentHead(memory, head));
}

std::uint32_t envelopeBlockAddress(std::uint32_t head, const InstrumentRecord& h) {
  // sampleRecordAddress also compares hasEnvelopes with exactly 1; the two must agree on whether a
  // block stands behind the head.
  if (h.hasEnvelopes != 1 || h.sampleCount == 0) return 0;
  return head + kInstrumentHeadSize;
}

std::uint32_t sampleRecordAddress(const Memory& memory, const SongHeader& song, std::uint16_t instrument,
                                  std::uint16_t sample) {
  const std::uint32_t head = instrumentAddress(song, instrument);
  if (head == 0) return 0;
  return sampleRecordAddress(head, readInstrumentHead(memory, head), sample);
}

std::uint32_t sampleRecordAddress(std::uint32_t head, const InstrumentRecord& h, std::uint16_t sample) {
  if (sample >= h.sampleCount) return 0;
  // With envelopes, sample 2 of a head at 50000h stands at 50000h + 31 + 136 + 2 x 51 = 5010Dh.
  return head + kInstrumentHeadSize + (h.hasEnvelopes == 1 ? kEnvelopeBlockSize : 0) + sample * kSampleRecordSize;
}

}  // namespace zv::player
