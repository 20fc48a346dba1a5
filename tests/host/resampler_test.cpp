#include "platform/host/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "case_names.h"
#include "platform/gf1/gf1.h"

namespace zv::host {
namespace {

constexpr std::int64_t cardMilliHz(int voices) { return Gf1::kMasterRate * 1000 / voices; }

struct RatioCase {
  const char* name;
  std::int64_t inputMilliHz;
  int outputRate;
  friend void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.name; }
};

class ResamplerRatio : public ::testing::TestWithParam<RatioCase> {};

// Interleaved stereo: a sine on the left, its negative plus an offset on the right.
std::vector<std::int16_t> tone(std::size_t frames, double cyclesPerFrame) {
  std::vector<std::int16_t> s(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double v = 12000 * std::sin(2 * std::numbers::pi * cyclesPerFrame * static_cast<double>(i));
    s[2 * i] = static_cast<std::int16_t>(std::lround(v));
    s[2 * i + 1] = static_cast<std::int16_t>(std::lround(-v / 2 + 3000));
  }
  return s;
}

std::vector<std::int16_t> resampleInPieces(const RatioCase& c, const std::vector<std::int16_t>& in,
                                           std::size_t piece) {
  Resampler r(c.outputRate);
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at < in.size(); at += 2 * piece) {
    const std::size_t n = std::min(2 * piece, in.size() - at);
    r.process(c.inputMilliHz, std::span(in).subspan(at, n), out);
  }
  r.flush(out);
  return out;
}

// The frames due are the output frames within the input's time, however the
// input comes in; the pieces change nothing in the bytes; a tone keeps its
// pitch, level and timing.
TEST_P(ResamplerRatio, GivesTheFramesDueTheSameWayInAnyPiecesAtThePitchAndLevel) {
  const RatioCase& c = GetParam();
  constexpr std::size_t kFrames = 20000;
  const double inputHz = static_cast<double>(c.inputMilliHz) / 1000;
  const double toneHz = 1000;
  const auto in = tone(kFrames, toneHz / inputHz);
  const auto whole = resampleInPieces(c, in, kFrames);
  const double due = std::ceil(static_cast<double>(kFrames) * c.outputRate / inputHz);
  EXPECT_NEAR(static_cast<double>(whole.size() / 2), due, 1.0);
  for (const std::size_t piece : {1, 7, 333, 4096}) EXPECT_EQ(resampleInPieces(c, in, piece), whole) << piece;

  // Away from the ends: the left channel's level and its crossings.
  const std::size_t from = whole.size() / 8 & ~std::size_t{1};
  const std::size_t to = whole.size() * 7 / 8 & ~std::size_t{1};
  double peak = 0;
  double rightSum = 0;
  int crossings = 0;
  double first = 0;
  double last = 0;
  for (std::size_t i = from + 2; i < to; i += 2) {
    peak = std::max(peak, std::abs(static_cast<double>(whole[i])));
    rightSum += whole[i + 1] + whole[i] / 2.0;  // the tone cancels, the offset stays
    if (whole[i - 2] < 0 && whole[i] >= 0) {
      const double t = static_cast<double>(i / 2 - 1) + static_cast<double>(-whole[i - 2]) / (whole[i] - whole[i - 2]);
      if (crossings++ == 0) first = t;
      last = t;
    }
  }
  EXPECT_NEAR((crossings - 1) * c.outputRate / (last - first), toneHz, 0.5);
  // Each output frame k stands at the input's time k / output rate: the
  // tone's value there, within 1%.
  double error = 0;
  for (std::size_t i = from; i < to; i += 2) {
    const double t = static_cast<double>(i / 2) / c.outputRate;
    error += std::pow(whole[i] - 12000 * std::sin(2 * std::numbers::pi * toneHz * t), 2);
  }
  EXPECT_LT(std::sqrt(error / static_cast<double>((to - from) / 2)), 120);
  EXPECT_NEAR(peak, 12000, 120);
  EXPECT_NEAR(rightSum / static_cast<double>((to - from) / 2 - 1), 3000, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ResamplerRatio,
    ::testing::Values(RatioCase{"32_voices_to_44100", cardMilliHz(32), 44'100},
                      RatioCase{"31_voices_to_44100", cardMilliHz(31), 44'100},
                      RatioCase{"17_voices_to_48000", cardMilliHz(17), 48'000},
                      RatioCase{"14_voices_to_48000", cardMilliHz(14), 48'000},
                      RatioCase{"a_rate_of_no_card_to_44100", 22'050'123, 44'100},
                      RatioCase{"down_from_96000_to_44100", 96'000'000, 44'100}),
    [](const auto& param) { return names::caseName(param.param.name); });

// Every loop gives the plain loop's bytes: for the card's 16 tap sets
// (44.1 kHz) and 2560 (48 kHz), for a rate of no card and downward, on full
// scale noise and a square wave that saturate, in pieces that leave every
// remainder of a group of frames. A loop this CPU lacks runs as the plain one.
TEST(Resampler, EveryFilterLoopGivesThePlainLoopsFrames) {
  std::vector<std::int16_t> in(2 * 6000);
  std::uint32_t noise = 7;
  for (std::size_t i = 0; i < in.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    in[i] = i < in.size() / 2 ? static_cast<std::int16_t>(noise >> 16) : ((i / 2 / 9) % 2 ? INT16_MIN : INT16_MAX);
  }
  const auto resample = [&](FilterLoop loop, int outputRate, std::int64_t inputMilliHz, std::size_t piece) {
    Resampler r(outputRate, loop);
    std::vector<std::int16_t> out;
    for (std::size_t at = 0; at < in.size(); at += 2 * piece) {
      const std::size_t n = std::min(2 * piece, in.size() - at);
      r.process(inputMilliHz, std::span(in).subspan(at, n), out);
    }
    r.flush(out);
    return out;
  };
  const struct {
    int outputRate;
    std::int64_t inputMilliHz;
  } rates[] = {{44'100, cardMilliHz(32)}, {48'000, cardMilliHz(32)}, {48'000, cardMilliHz(19)},
               {44'100, 22'050'123}, {44'100, 96'000'000}};
  for (const auto& rate : rates) {
    for (const std::size_t piece : {1, 2, 3, 5, 7, 13, 6000}) {
      const auto plain = resample(FilterLoop::Plain, rate.outputRate, rate.inputMilliHz, piece);
      for (const FilterLoop loop : {FilterLoop::Avx2, FilterLoop::Avx512}) {
        EXPECT_EQ(resample(loop, rate.outputRate, rate.inputMilliHz, piece), plain)
            << "loop " << static_cast<int>(loop) << ", " << rate.inputMilliHz << " mHz to " << rate.outputRate
            << ", pieces of " << piece;
      }
    }
  }
}

TEST(Resampler, ASteadyLevelComesOutUnchangedAndFullScaleSaturates) {
  for (const std::int16_t level : {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{1234}, std::int16_t{32767}}) {
    Resampler r(44'100);
    const std::vector<std::int16_t> in(2 * 5000, level);
    std::vector<std::int16_t> out;
    r.process(cardMilliHz(32), in, out);
    ASSERT_GT(out.size(), 2000u);
    for (std::size_t i = 100; i < out.size(); ++i) ASSERT_EQ(out[i], level) << i;
  }
  // A square wave at full scale rings past it: the frames saturate, never wrap.
  Resampler r(44'100);
  std::vector<std::int16_t> in(2 * 4000);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = (i / 2 / 20) % 2 ? INT16_MIN : INT16_MAX;
  std::vector<std::int16_t> out;
  r.process(cardMilliHz(32), in, out);
  int extremes = 0;
  for (std::size_t i = 200; i + 200 < out.size(); ++i) {
    if (out[i] == INT16_MAX || out[i] == INT16_MIN) ++extremes;
    if (i > 200) {
      ASSERT_LT(std::abs(out[i] - out[i - 2]), 40000) << "a wrapped sum at " << i;
    }
  }
  EXPECT_GT(extremes, 0);
}

TEST(Resampler, TheOutputRateItselfPassesThroughAndANewRateStartsAfresh) {
  Resampler r(44'100);
  const auto in = tone(1000, 0.01);
  std::vector<std::int16_t> out;
  r.process(44'100'000, in, out);
  EXPECT_EQ(out, in);
  r.process(cardMilliHz(28), in, out);  // 22050 Hz: twice the frames
  r.flush(out);
  EXPECT_EQ(out.size(), in.size() + 2 * in.size());
}

TEST(Resampler, ARateFarFromTheOutputRateIsRefused) {
  for (const std::int64_t milliHz : {std::int64_t{1}, std::int64_t{100'000}, std::int64_t{44'100'000} * 300}) {
    Resampler r(44'100);
    std::vector<std::int16_t> out;
    const std::vector<std::int16_t> in(200, 1000);
    EXPECT_THROW(r.process(milliHz, in, out), std::invalid_argument) << milliHz;
    EXPECT_TRUE(out.empty()) << milliHz;
    r.process(cardMilliHz(32), in, out);  // a card rate works again
    r.flush(out);
    EXPECT_EQ(out.size(), 2u * 229) << milliHz;
  }
}

}  // namespace
}  // namespace zv::host
