#include "platform/host/sound_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/dma.h"
#include "platform/gf1/gf1.h"
#include "platform/machine.h"
#include "host/tone_card.h"

namespace zv::host {
namespace {

constexpr std::uint16_t kBase = zv::testing::ToneCard::kBase;
constexpr int kPeriod = zv::testing::ToneCard::kPeriod;

// SDL's disk driver in place of sound hardware: it takes the sound at the
// device's pace into a file.
class DiskDriver {
 public:
  // A file of each test's own: the tests may run side by side.
  explicit DiskDriver(const char* driver = "disk")
      : path_(::testing::TempDir() + "sound_device_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) +
              ".raw") {
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  ~DiskDriver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::remove(path_.c_str());
  }
  std::vector<std::int16_t> samples() const {
    std::ifstream f(path_, std::ios::binary);
    std::vector<char> bytes(std::istreambuf_iterator<char>(f), {});
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
  }

 private:
  std::string path_;
};

// The shared tone card, with a foreground that waits as the demo's does.
struct RealTimeCard : zv::testing::ToneCard {
  // The foreground waits in retrace-sized steps for ms of the host's time.
  void run(int ms) {
    m.startRealTime();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) m.waitUntil(m.now() + 14'000'000);
    m.stopRealTime();
  }
};

// Over the left channel of the last frames of s.
double toneHz(const std::vector<std::int16_t>& s, int rate, std::size_t frames) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t i = std::max<std::size_t>(2, s.size() - 2 * std::min(frames, s.size() / 2)); i + 1 < s.size(); i += 2) {
    const int a = s[i - 2];
    const int b = s[i];
    if (a < 0 && b >= 0) {
      const double t = static_cast<double>(i / 2 - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

TEST(SoundDevice, PlaysTheCardAsTheClockMakesIt) {
  DiskDriver disk;
  RealTimeCard card;
  card.playTone();
  SoundDevice sound(card.m, card.gf1);
  sound.start();
  card.run(700);
  sound.stop();
  // (Frames may be dropped on a loaded host, where the driver's thread is late.)
  EXPECT_EQ(sound.stats().underruns, 0);

  const auto s = disk.samples();
  const double seconds = static_cast<double>(s.size()) / 2 / sound.deviceRate();
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 0.9);
  // The last 0.3 s: the filter rings where the tone sets in.
  const auto tail = static_cast<std::size_t>(sound.deviceRate() * 3 / 10);
  EXPECT_NEAR(toneHz(s, sound.deviceRate(), tail), 441.0, 441.0 * 0.01);
}

TEST(SoundDevice, AClockThatStandsStillIsNoUnderrun) {
  DiskDriver disk;
  RealTimeCard card;
  SoundDevice sound(card.m, card.gf1);
  sound.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  card.run(300);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sound.stop();
  EXPECT_EQ(sound.stats().underruns, 0);
  EXPECT_EQ(sound.stats().droppedFrames, 0);
  for (std::int16_t v : disk.samples()) ASSERT_EQ(v, 0);
}

TEST(SoundDevice, NoDeviceIsAnErrorWithSdlsReason) {
  DiskDriver disk("no-such-driver");
  RealTimeCard card;
  try {
    SoundDevice sound(card.m, card.gf1);
    FAIL() << "a device opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no sound device"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zv::host
