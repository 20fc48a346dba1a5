#include "platform/host/sound_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gf1play/playback.h"
#include "gf1play/song_load.h"
#include "platform/host/resampler.h"
#include "platform/pc.h"
#include "platform/simulated_clock.h"
#include "player/module_player.h"
#include "player/player_entry.h"
#include "host/tone_card.h"

namespace zv::host {
namespace {

namespace zp = zv::player;

constexpr int kDeviceRate = 48'000;
constexpr std::size_t kBufferFrames = 960;  // 20 ms a callback
constexpr Nanos kMs = 1'000'000;

gf1play::Options songOptions() {
  gf1play::Options o;
  o.file = ZV_BUILD_DIR "/zwipo.xm";
  return o;
}

// The demo's song, loaded into a PC of its own, with the card where the demo has it.
struct Song {
  explicit Song(TimeMode mode) : pc(config(mode)), player(pc.machine, pc.data) {
    gf1play::configureCard(player);
    loaded = gf1play::loadSong(player, options, "zwipo.xm") == zp::kLoaded;
  }
  static PcConfig config(TimeMode mode) {
    PcConfig c = gf1play::pcConfigFor(songOptions(), mode);
    c.environment = std::vector<std::string>{"ULTRASND=220,1,1,5,7"};
    return c;
  }
  gf1play::Options options = songOptions();
  Pc pc;
  zp::ModulePlayer player;
  bool loaded = false;
};

// The song's first seconds as a render makes them at the device's rate.
std::vector<std::int16_t> offlineRender(double seconds) {
  Song song(TimeMode::Virtual);
  EXPECT_TRUE(song.loaded);
  CardStream stream(song.pc.gf1);
  Resampler resampler(kDeviceRate);
  std::vector<std::int16_t> frames;
  std::vector<CardRun> runs;
  std::vector<std::int16_t> out;
  gf1play::Playback playback(song.pc.machine, song.player, song.options);
  playback.start();
  const Nanos end = song.pc.machine.now() + static_cast<Nanos>(seconds * 1e9);
  while (song.pc.machine.now() < end) {
    song.pc.machine.waitUntil(song.pc.machine.now() + 10 * kMs);
    stream.take(frames, runs);
    resampler.processRuns(frames, runs, out);
  }
  return out;
}

std::size_t firstSound(const std::vector<std::int16_t>& s) {
  return static_cast<std::size_t>(std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) -
                                  s.begin()) / 2 * 2;
}

struct Drift {
  const char* name;
  double deviceSpeed;  // the device's frames per host second over its nominal rate
  friend void PrintTo(const Drift& d, std::ostream* os) { *os << d.name; }
};

class DeviceClock : public ::testing::TestWithParam<Drift> {};

// A device whose crystal runs 0.5 % fast or slow against the host's clock
// takes a minute of the song: the machine's pace follows it, so the device
// neither runs dry nor drops a frame, and it plays the render's very frames.
// The feed knows when the sound of a moment will be heard (a window shows
// that moment's picture then).
// The host's clock is simulated: the minute takes no real minute.
TEST_P(DeviceClock, TheMachineFollowsADeviceFasterOrSlowerThanTheHost) {
  constexpr double kSeconds = 60;
  SimulatedClock clock;
  Song song(TimeMode::RealTime);
  ASSERT_TRUE(song.loaded);
  Machine& m = song.pc.machine;
  m.setHostClock(&clock);
  SoundFeed feed(m, song.pc.gf1, kDeviceRate);
  std::vector<std::int16_t> heard;
  heard.reserve(static_cast<std::size_t>(2 * kDeviceRate * (kSeconds + 1)));
  std::vector<std::int16_t> buffer(2 * kBufferFrames);
  std::vector<std::int64_t> calledAt;  // the host's time of each callback
  const double period = 1e9 * kBufferFrames / kDeviceRate / GetParam().deviceSpeed;
  clock.every(clock.now(), period, [&] {
    calledAt.push_back(clock.now());
    feed.fill(buffer.data(), kBufferFrames);
    heard.insert(heard.end(), buffer.begin(), buffer.end());
  });

  m.startRealTime();
  feed.start();
  const Nanos streamStart = m.now();
  // Now and then: a moment of the machine, and when the feed says its sound
  // will be heard.
  struct Foretold {
    Nanos moment;
    std::int64_t heardAt;
  };
  std::vector<Foretold> foretold;
  {
    gf1play::Playback playback(m, song.player, song.options);
    playback.start();
    Nanos nextLook = m.now() + 2 * kNanosPerSecond;
    while (m.now() - playback.startTime() < static_cast<Nanos>(kSeconds * 1e9)) {
      m.delayMs(10);
      if (m.now() >= nextLook && m.now() - playback.startTime() < static_cast<Nanos>((kSeconds - 1) * 1e9)) {
        // From the machine's moment to the ear, about what it has always
        // been: the ring's latency, a slice, a buffer of the device's.
        const std::int64_t delay = feed.soundDelay(kBufferFrames);
        EXPECT_LE(delay, 90 * kMs) << "the card's sound reaches the device too late";
        foretold.push_back({m.now(), clock.now() + delay});
        nextLook += 997 * kMs;
      }
    }
  }
  feed.stop();
  m.stopRealTime();

  EXPECT_EQ(feed.stats().underruns, 0);
  EXPECT_EQ(feed.stats().droppedFrames, 0);
  EXPECT_NEAR(m.pace(), GetParam().deviceSpeed, 0.001) << "the machine's pace is not the device's";

  const std::vector<std::int16_t> render = offlineRender(kSeconds);
  const std::size_t a = firstSound(heard);
  const std::size_t b = firstSound(render);
  ASSERT_LT(a, heard.size());
  ASSERT_LT(b, render.size());
  const std::size_t length = std::min(heard.size() - a, render.size() - b);
  EXPECT_GT(length, static_cast<std::size_t>(2 * kDeviceRate * (kSeconds - 2))) << "the device heard too little";
  const auto differ = std::mismatch(heard.begin() + static_cast<std::ptrdiff_t>(a),
                                    heard.begin() + static_cast<std::ptrdiff_t>(a + length),
                                    render.begin() + static_cast<std::ptrdiff_t>(b));
  EXPECT_EQ(differ.first - heard.begin() - static_cast<std::ptrdiff_t>(a), static_cast<std::ptrdiff_t>(length))
      << "the device's sound parts from the render's after "
      << static_cast<double>(differ.first - heard.begin() - static_cast<std::ptrdiff_t>(a)) / 2 / kDeviceRate
      << " s";

  // The render's frame n is the card's sound of machine time streamStart +
  // n / 48,000 s; the device heard it in its frame a / 2 + n - b / 2, which a
  // callback took at its time, the later frames of a buffer later.
  ASSERT_FALSE(foretold.empty());
  for (const Foretold& f : foretold) {
    const auto n = static_cast<std::int64_t>(static_cast<double>(f.moment - streamStart) * kDeviceRate / 1e9);
    const auto frame = static_cast<std::int64_t>(a / 2) + n - static_cast<std::int64_t>(b / 2);
    ASSERT_GE(frame, 0);
    const auto call = static_cast<std::size_t>(frame) / kBufferFrames;
    ASSERT_LT(call, calledAt.size());
    const double heardAt = static_cast<double>(calledAt[call]) +
                           static_cast<double>(static_cast<std::size_t>(frame) % kBufferFrames) * 1e9 / kDeviceRate;
    EXPECT_NEAR(static_cast<double>(f.heardAt), heardAt, 15e6)
        << "the sound of " << static_cast<double>(f.moment - streamStart) / 1e9 << " s is heard elsewhen";
  }
}

INSTANTIATE_TEST_SUITE_P(Drifts, DeviceClock,
                         ::testing::Values(Drift{"HalfAPercentFaster", 1.005}, Drift{"HalfAPercentSlower", 0.995}),
                         [](const auto& c) { return std::string(c.param.name); });

// A tone card on a simulated host clock, its sound taken by a device of
// callFrames a callback from the host's first moment on.
struct TonePlayer {
  explicit TonePlayer(std::size_t callFrames) : feed(card.m, card.gf1, kDeviceRate), buffer(2 * callFrames) {
    card.m.setHostClock(&clock);
    card.playTone();
    clock.every(clock.now(), 1e9 * static_cast<double>(callFrames) / kDeviceRate,
                [this, callFrames] { feed.fill(buffer.data(), callFrames); });
  }
  std::tuple<SimulatedClock&, zv::testing::ToneCard&, SoundFeed&> parts() { return {clock, card, feed}; }
  SimulatedClock clock;
  zv::testing::ToneCard card;
  SoundFeed feed;
  std::vector<std::int16_t> buffer;
};

// --- a device that finds the ring dry

struct Gap {
  const char* name;
  bool leavesRealTime;  // the program leaves real time for the gap (a seek does)
  bool underrun;        // the device running dry then is an underrun
  bool programEnds;     // the gap is the program's end: the machine makes no more
  friend void PrintTo(const Gap& g, std::ostream* os) { *os << g.name; }
};

class DryRing : public ::testing::TestWithParam<Gap> {};

// The device plays, then for 100 ms of the host's time the machine makes no
// frames. The host holding the program's thread up while its clock follows
// the host's is an underrun, though no frame at all came meanwhile; a
// machine out of real time is idle. Either way the device then plays on
// from where it was, nothing dropped. A program that has ended, its clock
// still following the host's until its host stops the run, leaves no gap
// after its last frames. On a simulated host clock.
TEST_P(DryRing, IsAnUnderrunOnlyWhileTheMachineFollowsTheHost) {
  TonePlayer player(kBufferFrames);
  auto [clock, card, feed] = player.parts();
  card.m.startRealTime();
  feed.start();
  card.m.delayMs(300);
  EXPECT_EQ(feed.stats().underruns, 0);
  if (GetParam().leavesRealTime) card.m.stopRealTime();
  clock.advanceTo(clock.now() + 100 * kMs);
  if (!GetParam().programEnds) {
    card.m.startRealTime();
    card.m.delayMs(300);
  }
  feed.stop();
  card.m.stopRealTime();
  if (GetParam().underrun) {
    EXPECT_GE(feed.stats().underruns, 1);
  } else {
    EXPECT_EQ(feed.stats().underruns, 0);
  }
  EXPECT_EQ(feed.stats().droppedFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(Gaps, DryRing,
                         ::testing::Values(Gap{"TheHostHoldsTheProgramUp", false, true, false},
                                           Gap{"TheMachineLeavesRealTime", true, false, false},
                                           Gap{"TheProgramEnds", false, false, true}),
                         [](const auto& c) { return std::string(c.param.name); });

// --- a host that wakes the machine late

struct Load {
  const char* name;
  // How late the host's sleep n ends, in ms.
  std::int64_t (*lateMs)(std::int64_t sleep);
  bool loadedAtTheEnd;
  std::int64_t delayMs;  // at most, from the card's sound to the ear at the end
  friend void PrintTo(const Load& l, std::ostream* os) { *os << l.name; }
};

class LoadedHost : public ::testing::TestWithParam<Load> {};

// A device of 40 ms callbacks plays a tone for 45 s while the host wakes the
// machine late now and then: on a loaded host by 15 ms often and by 50 ms at
// times, more than a callback and more than half the quiet latency. The
// device never runs dry: the first late wake takes the longer latency, and
// half a minute of calm gives the short one back. On a quiet host the card's
// sound is heard within 80 ms. On a simulated host clock.
TEST_P(LoadedHost, TheLatencyFollowsTheHostsLoad) {
  constexpr std::size_t kCallFrames = 1920;
  TonePlayer player(kCallFrames);
  auto [clock, card, feed] = player.parts();
  clock.setLateness([](std::int64_t sleep) { return GetParam().lateMs(sleep) * kMs; });
  card.m.startRealTime();
  feed.start();
  std::int64_t delay = 0;
  while (clock.now() < 45 * kNanosPerSecond) {
    card.m.delayMs(10);
    delay = std::max(delay, clock.now() > 44 * kNanosPerSecond ? feed.soundDelay(kCallFrames) : 0);
  }
  feed.stop();
  card.m.stopRealTime();
  EXPECT_EQ(feed.stats().underruns, 0);
  EXPECT_EQ(feed.stats().droppedFrames, 0);
  EXPECT_EQ(feed.loaded(), GetParam().loadedAtTheEnd);
  EXPECT_LE(delay, GetParam().delayMs * kMs);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LoadedHost,
    ::testing::Values(Load{"Quiet", [](std::int64_t) -> std::int64_t { return 0; }, false, 80},
                      Load{"Loaded", [](std::int64_t n) -> std::int64_t { return n % 97 == 50 ? 50 : n % 7 == 3 ? 15 : 1; },
                           true, 120},
                      // Loaded for its first ten seconds (about 250 sleeps), quiet after.
                      Load{"CalmAgain",
                           [](std::int64_t n) -> std::int64_t { return n > 250 ? 0 : n % 97 == 50 ? 50 : n % 7 == 3 ? 15 : 1; },
                           false, 80}),
    [](const auto& c) { return std::string(c.param.name); });

// --- the device's callback while the program holds the machine

constexpr std::uint16_t kBase = zv::testing::ToneCard::kBase;

using zv::testing::ToneCard;

struct Hold {
  const char* name;
  // Holds the machine (with the test's ready() true) until done() is true.
  std::function<void(ToneCard&, const std::function<bool()>& done)> run;
  friend void PrintTo(const Hold& h, std::ostream* os) { *os << h.name; }
};

class HeldMachine : public ::testing::TestWithParam<Hold> {};

// The device's callbacks go on, each a short copy, while the program's
// thread holds the machine however long: the hold ends only once the device
// has been served several times meanwhile, which a callback that waited for
// the machine could never let happen.
TEST_P(HeldMachine, TheDevicesCallbackCompletesMeanwhile) {
  ToneCard card;
  card.playTone();
  SoundFeed feed(card.m, card.gf1, kDeviceRate);
  card.m.startRealTime();
  feed.start();
  card.m.delayMs(100);  // the ring fills to its latency, and the device plays

  std::atomic<bool> closing{false};
  std::atomic<int> calls{0};
  std::atomic<std::int64_t> longest{0};
  std::thread device([&] {
    std::vector<std::int16_t> buffer(2 * kBufferFrames);
    while (!closing.load()) {
      const auto start = std::chrono::steady_clock::now();
      feed.fill(buffer.data(), kBufferFrames);
      const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
      longest.store(std::max<std::int64_t>(longest.load(), took.count()));
      ++calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool served = false;
  GetParam().run(card, [&] {
    served = calls.load() >= 10;
    return served || std::chrono::steady_clock::now() > giveUp;
  });
  closing.store(true);
  device.join();
  feed.stop();
  card.m.stopRealTime();
  EXPECT_TRUE(served) << "the device's callback did not come back while the program held the machine";
  // Generous: a copy of 20 ms of frames, on a host however loaded.
  EXPECT_LT(longest.load(), 1'000'000'000) << "a callback took " << longest.load() << " ns";
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldMachine,
    ::testing::Values(
        // A timer handler that runs on and on, touching the card's ports.
        Hold{"AHandlerThatRunsLong",
             [](ToneCard& c, const std::function<bool()>& done) {
               bool ran = false;
               c.m.setVector(0x0D, c.m.registerNative([&](Regs&) {
                 ran = true;
                 while (!done()) c.m.in8(kBase + 0x106);
                 c.m.out8(0x20, 0x20);
               }));
               c.m.out8(0x21, 0x00);
               c.m.raiseIrq(5);
               c.m.in8(0x80);
               EXPECT_TRUE(ran);
             }},
        // The foreground spins on a port with interrupts off.
        Hold{"AProgramSpinningOnAPort",
             [](ToneCard& c, const std::function<bool()>& done) {
               InterruptsOff off(c.m);
               while (!done()) c.m.in8(kBase + 0x106);
             }},
        // A device's event that keeps the device lock.
        Hold{"AnEventThatKeepsTheDeviceLock",
             [](ToneCard& c, const std::function<bool()>& done) {
               c.m.schedule(c.m.now(), [&done] {
                 while (!done()) {
                 }
               });
               c.m.waitUntil(c.m.now() + 1);
             }}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zv::host
