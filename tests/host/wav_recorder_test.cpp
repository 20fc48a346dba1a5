/*
 * Plays a known sine on an emulated GF1 card, records it to a WAV file or an in-memory image, and
 * checks the bytes that come out. The card sits on the machine's clock, and the run helper
 * alternates between advancing that clock and pumping the recorder, so a recording's length can be
 * held against machine time. Finishing comes before reading back, since the result is complete
 * only then. Pitch is then measured from zero crossings and lengths from the header and frame
 * count. Further cases cover rate changes, repeatability, failing files and the parsing of rate
 * names.
 */
#include "platform/host/wav_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_port_driver.h"
#include "platform/host/wav_image.h"
#include "case_names.h"

namespace zv::host {
namespace {

constexpr std::uint16_t kBase = 0x240;
constexpr int kPeriod = 100;  // samples of the looped sine in card memory

// A card playing one looped 8-bit sine on voice 0: step / 1024 samples per
// output frame, so the tone is rate x step / 1024 / 100 Hz.
struct ToneCard : zv::testing::Gf1PortDriver {
  explicit ToneCard(int voices, std::uint16_t step = 1024) : Gf1PortDriver(kBase) {
    write8(0x4C, 0x03);   // run, DAC on
    m.out8(kBase, 0x01);  // line in off, output on
    setVoices(voices);
    // One sine period fills the whole loop, so it wraps without a step. Values run from -100 to
    // 100, and the cast stores negative ones in two's complement: -100 becomes 156.
    for (int i = 0; i < kPeriod; ++i)
      poke(static_cast<std::uint32_t>(i),
           static_cast<std::uint8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / kPeriod))));
    voice(0);
    write16(0x01, step);
    address(0x02, 0);
    // Addresses here carry 9 fraction bits, so the loop's end is 100 x 512 = 51,200, written as
    // high word 0 and low word 0xC800.
    address(0x04, kPeriod << 9);
    address(0x0A, 0);
    write16(0x09, 4095 << 4);
    write8(0x0C, 7);
    write8(0x00, 0x08);  // 8-bit, looped, running
  }
  // The register takes the count less one, under the two top bits: 14 voices write 0xCD, 32 write
  // 0xDF. The card's frame rate falls as the count rises, so a call in mid-run also lowers the
  // tone.
  void setVoices(int voices) { write8(0x0E, static_cast<std::uint8_t>(0xC0 | (voices - 1))); }
  void address(std::uint8_t highReg, std::uint32_t fixed) {
    write16(highReg, static_cast<std::uint16_t>(fixed >> 16));
    write16(static_cast<std::uint8_t>(highReg + 1), static_cast<std::uint16_t>(fixed));
  }
  // Runs the clock for ms, pumping the recorder at every 70 Hz retrace as a headless run does.
  template <typename Recorder>
  void run(Recorder& wav, int ms) {
    // Each step is 1e12 / 70,086 = 14,268,184 ns, and the last is cut short at end so that
    // consecutive runs add up to the exact time asked for. The pump follows the wait, so the sound
    // of that last piece is taken too.
    const Nanos end = m.now() + Nanos{ms} * 1'000'000;
    while (m.now() < end) {
      m.waitUntil(std::min(end, m.now() + kNanosPerSecond * 1000 / 70086));
      wav.pump();
    }
  }
};

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "wav_recorder_" + name + ".wav"; }

struct Wav {
  std::vector<std::uint8_t> bytes;
  // Little-endian, as WAV stores its numbers. The top byte is widened to unsigned first because
  // shifting it as an int could reach the sign bit. There is no bounds check, so callers must know
  // that the bytes exist.
  std::uint32_t u32(std::size_t at) const {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
  }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  std::string tag(std::size_t at) const { return std::string(bytes.begin() + at, bytes.begin() + at + 4); }
  // The header is 44 bytes and a stereo 16-bit frame 4, so 176,444 bytes hold 44,100 frames. A
  // shorter file counts as empty instead of wrapping the unsigned subtraction.
  std::size_t frames() const { return bytes.size() < 44 ? 0 : (bytes.size() - 44) / 4; }
  int left(std::size_t frame) const { return static_cast<std::int16_t>(u16(44 + 4 * frame)); }
};

// A file that can't be opened gives an empty Wav, not an exception, which is why the header test
// asserts the size before it reads fields.
Wav readWav(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {})};
}

// The tone's frequency over frames [from, to) of the left channel, from its
// first and last upward zero crossing (interpolated between frames).
double toneHz(const Wav& w, int rate, std::size_t from, std::size_t to) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  // Also catches a caller's frames() - 100 that wrapped on a very short file: the range is then
  // empty and the result 0.
  to = std::min(to, w.frames());
  for (std::size_t i = from + 1; i < to; ++i) {
    const int a = w.left(i - 1);
    const int b = w.left(i);
    if (a < 0 && b >= 0) {
      // Linear interpolation finds the crossing between two frames: with a = -30 at frame 500 and
      // b = 10 at 501, t is 500.75. As a < 0 <= b, the divisor is above zero.
      const double t = static_cast<double>(i - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // n crossings enclose n - 1 periods: 439 crossings spread over 43,800 frames at 44,100 Hz give
  // 438 x 44,100 / 43,800 = 441 Hz. With fewer than two crossings, last - first would be zero.
  return (crossings - 1) * rate / (last - first);
}

struct RateCase {
  const char* name;
  int voices;
  std::uint16_t step;
  SoundRate rate;
  int fileRate;
  friend void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }
};

class WavRecorderRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(WavRecorderRate, AToneComesOutAtItsPitchAndLengthUnderAWholeHeader) {
  const RateCase& c = GetParam();
  ToneCard card(c.voices, c.step);
  const std::string path = tempPath(c.name);
  // The voice count is set before the recorder opens because a native file takes its rate from the
  // card at that moment.
  WavRecorder wav(card.gf1, path, c.rate);
  EXPECT_EQ(wav.fileRate(), c.fileRate);
  card.run(wav, 1000);
  wav.finish();

  const Wav w = readWav(path);
  ASSERT_GE(w.bytes.size(), 44u);
  EXPECT_EQ(w.tag(0), "RIFF");
  // Both sizes leave out what precedes them: the RIFF size skips its own 8 bytes, the data size
  // the whole 44-byte header.
  EXPECT_EQ(w.u32(4), w.bytes.size() - 8);
  EXPECT_EQ(w.tag(8), "WAVE");
  EXPECT_EQ(w.tag(12), "fmt ");
  EXPECT_EQ(w.u32(16), 16u);
  EXPECT_EQ(w.u16(20), 1);  // PCM
  EXPECT_EQ(w.u16(22), 2);  // stereo
  EXPECT_EQ(w.u32(24), static_cast<std::uint32_t>(c.fileRate));
  EXPECT_EQ(w.u32(28), static_cast<std::uint32_t>(c.fileRate) * 4);
  EXPECT_EQ(w.u16(32), 4);
  EXPECT_EQ(w.u16(34), 16);
  EXPECT_EQ(w.tag(36), "data");
  EXPECT_EQ(w.u32(40), w.bytes.size() - 44);
  EXPECT_EQ(static_cast<std::int64_t>(w.frames()), wav.framesWritten());

  // One second of machine time, to within a couple of frames.
  EXPECT_NEAR(static_cast<double>(w.frames()), c.fileRate, 3.0);
  // 617,400 / 14 is 44,100 Hz; 32 voices give 19,293.75 Hz, which a native file states as 19,294.
  // At step 2048 that card plays 19,293.75 x 2 / 100 = 385.875 Hz, and the rounding stays well
  // inside the 0.1 % allowed.
  const double cardRate = 617'400.0 / c.voices;
  const double expected = cardRate * c.step / 1024 / kPeriod;
  EXPECT_NEAR(toneHz(w, c.fileRate, 100, w.frames() - 100), expected, expected * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, WavRecorderRate,
    ::testing::Values(RateCase{"NativeAt14VoicesIs44100", 14, 1024, SoundRate::Native, 44'100},
                      RateCase{"NativeAt32VoicesRoundsToWholeHz", 32, 2048, SoundRate::Native, 19'294},
                      RateCase{"From32VoicesTo44100", 32, 2048, SoundRate::Hz44100, 44'100},
                      RateCase{"From14VoicesTo48000", 14, 1024, SoundRate::Hz48000, 48'000},
                      RateCase{"From20VoicesTo44100", 20, 1536, SoundRate::Hz44100, 44'100}),
    [](const ::testing::TestParamInfo<RateCase>& p) { return std::string(p.param.name); });

class WavRecorderRateChange : public ::testing::TestWithParam<SoundRate> {};

// The song sets its voice count after the file opened: the card's rate
// drops, the tone with it, and the file keeps machine time.
TEST_P(WavRecorderRateChange, KeepsTimeAndPitchAcrossANewVoiceCount) {
  ToneCard card(14);
  const std::string path = tempPath(std::string("rate_change_") + (GetParam() == SoundRate::Native ? "native" : "44100"));
  WavRecorder wav(card.gf1, path, GetParam());
  ASSERT_EQ(wav.fileRate(), 44'100);
  card.run(wav, 500);
  card.setVoices(28);  // 22,050 Hz
  card.run(wav, 500);
  wav.finish();

  const Wav w = readWav(path);
  EXPECT_NEAR(static_cast<double>(w.frames()), 44'100, 8.0);
  // The change falls near frame 22,050, so the two measured ranges stop 50 frames short of it and
  // resume 150 after. Halving the card's rate halves the tone to 220.5 Hz, while the file stays at
  // 44,100 Hz even when native.
  EXPECT_NEAR(toneHz(w, 44'100, 100, 22'000), 441.0, 0.5);
  EXPECT_NEAR(toneHz(w, 44'100, 22'200, w.frames() - 100), 220.5, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Rates, WavRecorderRateChange, ::testing::Values(SoundRate::Native, SoundRate::Hz44100),
                         [](const ::testing::TestParamInfo<SoundRate>& p) {
                           return std::string(p.param == SoundRate::Native ? "Native" : "Hz44100");
                         });

TEST(WavRecorder, TheSameRunGivesTheSameBytes) {
  std::vector<std::uint8_t> runs[2];
  for (auto& bytes : runs) {
    ToneCard card(32, 2048);
    const std::string path = tempPath("same");
    WavRecorder wav(card.gf1, path, SoundRate::Hz48000);
    card.run(wav, 300);
    wav.finish();
    bytes = readWav(path).bytes;
  }
  // Keeps two empty or header-only files from passing as equal.
  EXPECT_GT(runs[0].size(), 44u);
  EXPECT_EQ(runs[0], runs[1]);
}

// The page's WAV in memory is the file that a render writes, byte for byte,
// across a change of the card's rate and at the end of the filter's tail.
TEST(WavImage, HoldsTheBytesTheRecorderWrites) {
  const std::string path = tempPath("image");
  std::vector<std::uint8_t> file;
  {
    ToneCard card(14, 2048);
    WavRecorder wav(card.gf1, path, SoundRate::Hz44100);
    card.run(wav, 250);
    card.setVoices(26);
    card.run(wav, 250);
    wav.finish();
    file = readWav(path).bytes;
  }
  ToneCard card(14, 2048);
  WavImage image(card.gf1, SoundRate::Hz44100);
  card.run(image, 250);
  card.setVoices(26);
  card.run(image, 250);
  const std::vector<std::uint8_t>& bytes = image.finish();
  // Half a second makes about 22,050 frames; asking for over 17,640 ensures that real sound is
  // compared.
  EXPECT_GT(image.framesWritten(), 44'100 * 4 / 10);
  EXPECT_EQ(bytes, file);
}

TEST(WavRecorder, TheFileStartsWhereItOpens) {
  ToneCard card(14);
  card.m.waitUntil(kNanosPerSecond / 2);
  const std::string path = tempPath("late");
  WavRecorder wav(card.gf1, path, SoundRate::Native);
  // The tolerance is a little more than one frame, which lasts 22,676 ns at 44,100 Hz.
  EXPECT_NEAR(static_cast<double>(wav.startTime()), kNanosPerSecond / 2, 30'000.0);
  card.run(wav, 200);
  wav.finish();
  // 200 ms make 8,820 frames; the half second before opening must not be counted.
  EXPECT_NEAR(static_cast<double>(wav.framesWritten()), 44'100 / 5, 2.0);
}

// A recorder that is never finished is no recording: the file it was to
// replace keeps its bytes.
TEST(WavRecorder, AnUnfinishedRecordingLeavesTheOldFile) {
  ToneCard card(14);
  const std::string path = tempPath("unfinished");
  std::ofstream(path, std::ios::binary) << "old";
  {
    WavRecorder wav(card.gf1, path, SoundRate::Native);
    card.run(wav, 500);
  }
  // Read after the recorder's destruction, so the destructor must leave the old bytes alone as
  // well.
  EXPECT_EQ(readWav(path).bytes, (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST(WavRecorder, AFileThatCannotBeOpenedIsNamed) {
  ToneCard card(14);
  const std::string path = "/nonexistent-directory/a.wav";
  try {
    WavRecorder wav(card.gf1, path, SoundRate::Hz44100);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

TEST(WavRecorder, AFailedWriteIsReportedByFinish) {
  ToneCard card(14);
  // On Linux this device opens normally but fails writes for lack of space. Opening and pumping
  // stand outside the try block, so an exception from either would fail the test: the error has to
  // come from finish.
  WavRecorder wav(card.gf1, "/dev/full", SoundRate::Native);
  card.run(wav, 100);
  try {
    wav.finish();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
  }
}

struct ParseCase {
  const char* text;
  bool ok;
  SoundRate rate;
};

class ParseSoundRate : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSoundRate, TakesTheThreeNamesOnly) {
  SoundRate rate = SoundRate::Hz48000;
  if (!GetParam().ok) rate = SoundRate::Native;
  const SoundRate before = rate;
  EXPECT_EQ(parseSoundRate(GetParam().text, rate), GetParam().ok);
  // A refused text must leave the caller's rate as it was; the case's own rate is ignored then.
  EXPECT_EQ(rate, GetParam().ok ? GetParam().rate : before);
}

// The refused texts show that matching is exact: letter case and a trailing space both count, and
// an unsupported number or empty text is turned down.
INSTANTIATE_TEST_SUITE_P(Texts, ParseSoundRate,
                         ::testing::Values(ParseCase{"native", true, SoundRate::Native},
                                           ParseCase{"44100", true, SoundRate::Hz44100},
                                           ParseCase{"48000", true, SoundRate::Hz48000},
                                           ParseCase{"22050", false, {}}, ParseCase{"Native", false, {}},
                                           ParseCase{"", false, {}}, ParseCase{"44100 ", false, {}}),
[](const ::testing::TestParamInfo<ParseCase>& i) {
  // The index keeps test names distinct whatever caseName makes of similar texts.
  return std::to_string(i.index) + "_" + zv::names::caseName(i.param.text);
});

}  // namespace
}  // namespace zv::host
