// The voices left unheard play on as the chip moves them; each voice heard
// alone is its share of the whole mix, so the shares add up to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_synth.h"
#include "platform/gf1/gf1_synth_rig.h"

namespace zv {
namespace {

using Synth = testing::Gf1SynthRig;

constexpr std::int64_t kFrames = 6000;
constexpr int kVoices = 4;

// Four voices at different pitches, pans and volumes over bytes that change
// from one to the next; voice 3 ramps down and voice 1 stands still on a
// level of its own.
void program(Synth& s) {
  for (std::uint32_t a = 0; a < 0x400; ++a) s.poke(0x1000 + a, static_cast<std::uint8_t>((a * 37) ^ (a >> 3)));
  const std::uint16_t frequencies[kVoices] = {1024, 0, 3001, 777};
  const std::uint8_t pans[kVoices] = {0, 15, 7, 11};
  const std::uint16_t volumes[kVoices] = {0xF00, 0xE80, 0xFF0, 0xF40};
  for (std::uint8_t n = 0; n < kVoices; ++n) {
    s.voice(n);
    s.write16(0x01, frequencies[n]);
    s.address(0x02, (0x1000u + n * 0x40) << 9);
    s.address(0x04, (0x1300u + n * 0x10) << 9);
    s.address(0x0A, (0x1000u + n * 0x40) << 9);
    s.write16(0x09, static_cast<std::uint16_t>(volumes[n] << 4));
    s.write8(0x0C, pans[n]);
    s.write8(0x00, frequencies[n] == 0 ? 0x03 : 0x08);
  }
  s.voice(3);
  s.ramp(0xF40, 0x40, 0xF4, 0x3F, 0x40);
}

struct Heard {
  std::vector<std::int16_t> frames;
  std::vector<std::uint32_t> addresses;  // where each voice stands at the end
};

Heard run(std::uint32_t heard, bool mixThread) {
  Synth s;
  program(s);
  s.gf1.synth().setHeardVoices(heard);
  if (mixThread) s.gf1.synth().setMixThread(true);
  Heard r;
  for (std::int64_t f : {std::int64_t{1234}, kFrames}) {
    const auto frames = s.runTo(f);
    r.frames.insert(r.frames.end(), frames.begin(), frames.end());
  }
  for (std::uint8_t n = 0; n < kVoices; ++n) {
    s.voice(n);
    r.addresses.push_back(s.current());
  }
  return r;
}

class Gf1HeardVoices : public ::testing::TestWithParam<bool> {};

TEST_P(Gf1HeardVoices, EachVoiceAloneIsItsShareOfTheMix) {
  const bool mixThread = GetParam();
  const Heard all = run(~0u, mixThread);
  std::vector<std::int32_t> sum(all.frames.size(), 0);
  for (int n = 0; n < kVoices; ++n) {
    const Heard alone = run(1u << n, mixThread);
    ASSERT_EQ(alone.frames.size(), all.frames.size());
    EXPECT_TRUE(std::any_of(alone.frames.begin(), alone.frames.end(), [](std::int16_t v) { return v != 0; }))
        << "voice " << n << " is silent alone";
    EXPECT_EQ(alone.addresses, all.addresses) << "voice " << n << " alone";
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += alone.frames[i];
  }
  std::vector<std::int16_t> saturated;
  for (std::int32_t v : sum) saturated.push_back(static_cast<std::int16_t>(std::clamp(v, -32768, 32767)));
  EXPECT_EQ(saturated, all.frames);
  // None heard: silence, the voices moving on all the same.
  const Heard none = run(0, mixThread);
  EXPECT_TRUE(std::all_of(none.frames.begin(), none.frames.end(), [](std::int16_t v) { return v == 0; }));
  EXPECT_EQ(none.addresses, all.addresses);
}

INSTANTIATE_TEST_SUITE_P(Threads, Gf1HeardVoices, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& threads) {
                           return threads.param ? "OnTheMixThread" : "OnTheProgramsThread";
                         });

}  // namespace
}  // namespace zv
