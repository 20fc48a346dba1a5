/*
 * Draws an emulated sound card as a text picture. takeCardState copies the voices and rates into a
 * CardState under the device lock, and samplePlaces turns a song report into address ranges.
 * drawCard works from these two copies and the player's header, so it needs neither the lock nor
 * the card. The voice table takes the height left over by the fixed lines, and the memory map
 * below it lays samples and voice positions on the same grid of banks and columns.
 */
#include "gf1play/card_view.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace gf1play {
namespace {

// Voice control bits (register 00h).
constexpr std::uint8_t kWide = 0x04;
constexpr std::uint8_t kLoop = 0x08;
constexpr std::uint8_t kBidirectional = 0x10;
constexpr std::uint8_t kBackwards = 0x40;

// The map arrays hold kBanks * kBankBytes, 1 MB, so zv::Gf1::kDramSize must not exceed that or the
// cell indexes run past their end.
constexpr std::uint32_t kBankBytes = 0x40000;
constexpr int kBanks = 4;
constexpr int kMaxVolume = 4095;
// The bar spans the loudest 48 dB: the volume's top four bits are its
// exponent, one step of them 6 dB, and below 800h a voice is all but silent.
constexpr int kBarFloor = 0x800;
// Two header lines, the card's line, the voices' heading, the map's title,
// two lines per bank, the legend and the keys.
constexpr unsigned kFixedLines = 7 + 2 * kBanks;
// The readers' row is indented by the same width, which keeps its marks under the bank's columns.
constexpr unsigned kMapLabel = 7;  // "C0000 |"
// 52 marks; the array also holds a closing zero, hence the "sizeof - 1" where it is indexed.
constexpr char kSampleMarks[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kVoiceMarks[] = "0123456789abcdefghijklmnopqrstuv";

// The widths must match the format in voiceLine, or the headings drift off their columns.
constexpr const char* kVoiceColumns = "%2s %-4s %-5s  %-11s  %-4s %-3s %2s  %-4s %7s  %-3s";

std::uint32_t byteAddress(std::uint32_t fixed) { return zv::Gf1Voice::byteAddress(fixed); }

// The bidirectional bit counts only together with the loop bit: 18h gives "bidi", 10h alone gives
// "once".
const char* loopMode(const zv::Gf1Voice& v) {
  if (!(v.control & kLoop)) return "once";
  return v.control & kBidirectional ? "bidi" : "loop";
}

// The frequency value without its lowest bit is a step in 1/512 of a sample per output sample.
// 0400h gives 512 / 512 = 1.0, so at an output rate of 44100000 mHz the voice plays at 44100 Hz.
void voiceLine(TextPicture& pic, int n, const zv::Gf1Voice& v, std::int64_t rateMilliHz, unsigned width) {
  const double hz = static_cast<double>(v.frequency >> 1) / 512.0 * static_cast<double>(rateMilliHz) / 1000.0;
  // Must come out at 4095 or less: a larger volume would make bars exceed barWidth, and the
  // padding count below would wrap.
  const int volume = v.volume >> 4;
  char text[128];
  char loop[16];
  std::snprintf(loop, sizeof loop, "%05X-%05X", byteAddress(v.start), byteAddress(v.end));
  std::snprintf(text, sizeof text, "%2d %-4s %05X  %-11s  %-4s %-3s %2d  %04X %7.0f  %03X ", n,
                v.stopped() ? "stop" : "play", byteAddress(v.current), loop, loopMode(v),
                v.control & kBackwards ? "<-" : "->", v.control & kWide ? 16 : 8, v.frequency, hz, volume);
  PictureLine& line = pic.add(text, v.stopped() ? Style::Empty : Style::Plain);
  // The 2 stands for the bar's two borders. With 59 characters of text and a width of 80, 61 are
  // used and the bar gets 19 cells; a narrow screen still gets 8.
  const unsigned used = static_cast<unsigned>(line.text.size()) + 2;
  const unsigned barWidth = std::clamp(width > used ? width - used : 0u, 8u, 32u);
  // Volume C00h on a 32-cell bar: (3072 - 2048) * 32 / 2047 = 16 cells. FFFh fills the bar, 800h
  // and below leave it blank.
  const auto bars = static_cast<std::size_t>(std::max(0, volume - kBarFloor) * static_cast<int>(barWidth) /
                                             (kMaxVolume - kBarFloor));
  line.put("|");
  line.put(std::string(bars, '#'), Style::Bar);
  line.put(std::string(barWidth - bars, ' '));
  line.put("|");
}

}  // namespace

// The lock is held until the return, so other holders of the device lock cannot change the card
// between the rendering and the last voice copied.
CardState takeCardState(zv::Machine& machine, zv::Gf1& card) {
  CardState s;
  std::lock_guard lock(machine.deviceLock());
  card.renderUpTo(machine.now());
  s.activeVoices = card.activeVoices();
  s.outputRateMilliHz = card.outputRateMilliHz();
  s.running = card.running();
  for (int n = 0; n < s.activeVoices; ++n) s.voices.push_back(card.voice(n));
  return s;
}

std::vector<SamplePlace> samplePlaces(const SongReport& song) {
  std::vector<SamplePlace> places;
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const InstrumentReport& ins = song.instruments[i];
    for (std::size_t k = 0; k < ins.samples.size(); ++k) {
      const SampleReport& sm = ins.samples[k];
      // An empty sample must stay out: drawCard computes address + bytes - 1, which for 0 and 0
      // wraps round and would mark the whole map.
      if (foundNoRoom(sm) || sm.sampleLength == 0) continue;
      places.push_back({sm.cardAddress, sm.sampleLength, static_cast<std::uint16_t>(i + 1),
                        static_cast<std::uint16_t>(k + 1)});
    }
  }
  return places;
}

// A wide address keeps its bank bits while the word offset is doubled: 45678h splits into 40000h
// and 05678h and gives 4ACF0h. Bit 17 is dropped, so the result cannot leave the bank.
std::uint32_t dramByte(std::uint32_t address, bool wide) {
  return wide ? (address & 0xC0000) | ((address & 0x1FFFF) << 1) : address;
}

TextPicture drawCard(const PlayerView& header, const CardState& card, const std::vector<SamplePlace>& samples,
                     unsigned width, unsigned height) {
  TextPicture pic;
  {
    const TextPicture top = TextPicture::fromText(drawHeader(header));
    for (std::size_t i = 0; i < std::min<std::size_t>(2, top.lines.size()); ++i) pic.lines.push_back(top.lines[i]);
    // styles holds one character per character of text, so it is refilled to the text's length.
    if (!pic.lines.empty()) pic.lines.front().styles.assign(pic.lines.front().text.size(), static_cast<char>(Style::Title));
  }
  const auto voices = static_cast<unsigned>(card.voices.size());
  // kFixedLines is 15, so a height of 25 leaves 10 voice lines. At 15 or less one voice is still
  // drawn and the picture is taller than asked.
  const unsigned room = height > kFixedLines ? height - kFixedLines : 1u;
  const unsigned shown = std::min(voices, std::max(1u, room));
  char text[160];
  std::snprintf(text, sizeof text, "card: %d active voices, output %.0f Hz%s", card.activeVoices,
                static_cast<double>(card.outputRateMilliHz) / 1000.0, card.running ? "" : ", held in reset");
  PictureLine& cardLine = pic.add(text, Style::Title);
  // shown is at least 1 in here, so shown - 1 cannot wrap; with no voices the condition is false.
  if (shown < voices) {
    std::snprintf(text, sizeof text, "  (voices 0-%u of %u shown)", shown - 1, voices);
    cardLine.put(text);
  }
  std::snprintf(text, sizeof text, kVoiceColumns, "#", "run", "addr", "loop", "mode", "dir", "b", "freq", "Hz", "vol");
  pic.add(text, Style::Title);
  for (unsigned n = 0; n < shown; ++n) voiceLine(pic, static_cast<int>(n), card.voices[n], card.outputRateMilliHz, width);

  // The map: a line per 256 KB bank, a column per cellBytes, and under each
  // line the voices that read there.
  const unsigned columns = std::clamp(width > kMapLabel + 2 ? width - kMapLabel - 2 : 0u, 16u, 256u);
  // Rounded up so that a bank's last byte stays inside the row: 71 columns give 3693 bytes, and
  // 262143 / 3693 = 70, the last column.
  const std::uint32_t cellBytes = (kBankBytes + columns - 1) / columns;
  std::string marks(kBanks * columns, '.');
  std::string markStyles(kBanks * columns, static_cast<char>(Style::Empty));
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const SamplePlace& s = samples[k];
    // The last byte, inclusive, cut off at the end of memory to keep the index into marks in
    // range.
    const std::uint32_t last = std::min<std::uint32_t>(s.address + s.bytes - 1, zv::Gf1::kDramSize - 1);
    const char style = static_cast<char>(k % 2 ? Style::SampleB : Style::SampleA);
    for (std::uint32_t a = s.address / cellBytes * cellBytes; a <= last; a += cellBytes) {
      const std::size_t bank = a / kBankBytes;
      const std::size_t at = bank * columns + (a % kBankBytes) / cellBytes;
      // Sample 53 is marked 'a' again. Where samples share a cell, the later one in the list
      // overwrites the earlier.
      marks[at] = kSampleMarks[k % (sizeof kSampleMarks - 1)];
      markStyles[at] = style;
    }
  }
  std::string readers(kBanks * columns, ' ');
  // Runs over voices, not shown, so a voice without a line of its own still appears on the map.
  for (unsigned n = 0; n < voices; ++n) {
    const zv::Gf1Voice& v = card.voices[n];
    if (v.stopped()) continue;
    const std::uint32_t b = dramByte(byteAddress(v.current), v.control & kWide) % zv::Gf1::kDramSize;
    const std::size_t at = (b / kBankBytes) * columns + (b % kBankBytes) / cellBytes;
    // A second reader turns the mark into '*', and further ones leave it so.
    readers[at] = readers[at] == ' ' ? kVoiceMarks[n % 32] : '*';
  }
  std::snprintf(text, sizeof text, "memory: a column %.1f KB; samples a-z A-Z, under them the voices reading (* several)",
                cellBytes / 1024.0);
  pic.add(text, Style::Title);
  for (int bank = 0; bank < kBanks; ++bank) {
    std::snprintf(text, sizeof text, "%05X |", bank * kBankBytes);
    PictureLine& line = pic.add(text);
    const std::size_t from = static_cast<std::size_t>(bank) * columns;
    // Appended directly because the style changes from column to column; text and styles must grow
    // by the same count.
    line.text.append(marks, from, columns);
    line.styles.append(markStyles, from, columns);
    line.put("|");
    PictureLine& under = pic.add(std::string(kMapLabel, ' '));
    under.put(std::string_view(readers).substr(from, columns), Style::Voice);
  }
  PictureLine& legend = pic.add();
  // The width is tested before an entry is added, so the last entry may reach past it.
  for (std::size_t k = 0; k < samples.size() && legend.text.size() < width; ++k) {
    std::snprintf(text, sizeof text, "%s%c %u:%u", k ? "  " : "", kSampleMarks[k % (sizeof kSampleMarks - 1)],
                  samples[k].instrument, samples[k].sample);
    legend.put(text);
  }
  pic.add("v view  space pause  q quit");
  return pic;
}

}  // namespace gf1play
