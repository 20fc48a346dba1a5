/*
 * Runs the whole program through RunDemo on an emulated PC and checks its printed output, its exit
 * code, its calls to the music player and the last picture shown. DemoRun builds the machine,
 * queues the answer to the opening question and hooks the retrace, which feeds Escapes and
 * captures the picture. Tests that follow the music set demo->player before run(), either to
 * RecordingPlayer, which logs every call with the video mode, or to the adapter from
 * makePlayerAdapter. Output and picture are read from DemoRun after the run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/closing_picture.h"
#include "demo/demo.h"
#include "platform/pc.h"

namespace zv::demo {
namespace {

// The backslash keeps the two question marks and the bracket from forming a trigraph, which would
// turn them into a single character.
const std::string kQuestion = "gus? (Yes/No?\?)\r\n";
constexpr Key kEscape{27, 0x01};

// The directory has a fixed name and is not removed afterwards, so emptyDirectory stays empty only
// while no test writes into it.
std::filesystem::path dosDirectory(const char* name) {
  auto d = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(d);
  return d;
}

// A DOS directory that holds neither the module nor the film.
const std::filesystem::path& emptyDirectory() {
  static const auto d = dosDirectory("zv-demo-flow-empty");
  return d;
}

// One that holds the demo's module as the build writes it.
const std::filesystem::path& moduleDirectory() {
  static const auto d = [] {
    auto dir = dosDirectory("zv-demo-flow-module");
    std::filesystem::copy_file(std::filesystem::path(ZV_BUILD_DIR) / "zwipo.xm", dir / "zwipo.xm",
                               std::filesystem::copy_options::overwrite_existing);
    return dir;
  }();
  return d;
}

// One run of the whole program on an emulated PC. Every scene is cut short:
// an Escape is pending from each retrace on, so scene 1 ends after its first
// character and scenes 2 and 3 after their first frame.
struct DemoRun {
  explicit DemoRun(Key answer, Coprocessor coprocessor = Coprocessor::FromHost,
                   const std::filesystem::path& dir = emptyDirectory()) {
    PcConfig cfg;
    cfg.dosDirectory = dir.string();
    cfg.environment = std::vector<std::string>{"ULTRASND=240,1,1,5,11"};
    cfg.coprocessor = coprocessor;
    // This callback and the retrace handler capture this, so a DemoRun must stay at its address
    // once built.
    cfg.standardOutput = [this](std::string_view s) { out += s; };
    pc = std::make_unique<Pc>(cfg);
    demo = std::make_unique<Demo>(pc->machine, pc->data);
    // Queued before any retrace can push an Escape, so the question reads this key first.
    pc->keyboard.push(answer);
    pc->vga.setRetraceHandler([this] {
      if (!pc->keyboard.peek()) pc->keyboard.push(kEscape);
      // Overwritten at each retrace in graphics mode, so after the run it holds the last picture
      // before text mode returned. It stays empty if graphics mode was never seen.
      if (pc->vga.mode() == Vga::kModeGraphics) lastPicture = pc->vga.picture();
    });
  }
  int run() { return RunDemo(*demo); }

  std::string out;
  // Declared before demo so that demo, which is built on this machine and its data, is destroyed
  // first.
  std::unique_ptr<Pc> pc;
  std::unique_ptr<Demo> demo;
  std::optional<VgaPicture> lastPicture;
};

// The player's ten entry points as the flow calls them, with the video mode
// at the time of each call.
struct RecordingPlayer final : PlayerAdapter {
  explicit RecordingPlayer(Vga& v) : vga(v) {}
  // The mode is written in decimal, so graphics mode 13h appears as @19 and text mode as @3.
  void note(std::string call) { calls.push_back(call + " @" + std::to_string(vga.mode())); }
  std::uint8_t UltrasndIrq() override { return note("UltrasndIrq"), 11; }
  void SetCardIrq(std::uint8_t line) override { note("SetCardIrq " + std::to_string(line)); }
  std::uint8_t UltrasndDma() override { return note("UltrasndDma"), 5; }
  void SetCardDma(std::uint8_t channel) override { note("SetCardDma " + std::to_string(channel)); }
  std::uint16_t UltrasndPort() override { return note("UltrasndPort"), 0x240; }
  void SetCardPort(std::uint16_t port) override { note("SetCardPort " + std::to_string(port)); }
  std::uint8_t Load(const std::uint8_t* name, std::uint16_t high, std::uint16_t low, std::uint8_t dma) override {
    // The name is a length byte followed by the characters: 8, then zwipo.xm, with no terminator
    // to rely on.
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    note("Load " + text + " " + std::to_string(high) + " " + std::to_string(low) + " " + std::to_string(dma));
    return 6;
  }
  void StartMusic(std::int8_t volume, std::int8_t separation, std::uint8_t timer) override {
    note("StartMusic " + std::to_string(volume) + " " + std::to_string(separation) + " " + std::to_string(timer));
  }
  void StopMusic() override { note("StopMusic"); }
  void FreeSong() override { note("FreeSong"); }

  Vga& vga;
  std::vector<std::string> calls;
};

struct AnswerCase {
  const char* name;
  Key key;
  bool music;
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, OnlyJOrYInEitherCaseCallThePlayer) {
  DemoRun r(GetParam().key);
  auto player = std::make_unique<RecordingPlayer>(r.pc->vga);
  // Moving the pointer below hands over ownership but leaves the object where it is, so this
  // reference stays good while the demo keeps its player.
  RecordingPlayer& calls = *player;
  r.demo->player = std::move(player);
  EXPECT_EQ(r.run(), 0);
  if (!GetParam().music) {
    EXPECT_EQ(r.out, kQuestion);
    EXPECT_TRUE(calls.calls.empty());
    return;
  }
  // The getters' values go to the setters unchanged; the status is printed
  // and nothing else is checked.
  EXPECT_EQ(r.out, kQuestion + "6\r\n");
  // The song is loaded in text mode, but started, stopped and freed in graphics mode. Port 576 is
  // the getter's 240h in decimal. Load gets 1 as its last argument although the DMA getter gave 5,
  // so that argument does not come from the getter.
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"UltrasndIrq @3", "SetCardIrq 11 @3", "UltrasndDma @3",
                                                    "SetCardDma 5 @3", "UltrasndPort @3", "SetCardPort 576 @3",
                                                    "Load zwipo.xm 0 0 1 @3", "StartMusic -1 36 1 @19",
                                                    "StopMusic @19", "FreeSong @19"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, Answers,
                         ::testing::Values(AnswerCase{"j", {'j', 0x24}, true}, AnswerCase{"J", {'J', 0x24}, true},
                                           AnswerCase{"y", {'y', 0x15}, true}, AnswerCase{"Y", {'Y', 0x15}, true},
                                           AnswerCase{"n", {'n', 0x31}, false}, AnswerCase{"escape", {27, 0x01}, false},
                                           AnswerCase{"enter", {13, 0x1C}, false},
                                           // An extended key answers with its first code, 0.
                                           AnswerCase{"extendedF1", {0, 0x3B}, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The closing picture as the stored file describes it.
VgaPicture expectedClosingPicture() {
  VgaPicture want;
  const std::uint8_t* p = assets::kClosingPicture + 128;
  std::size_t n = 0;
  while (n < want.frame.size()) {
    std::size_t run = 1;
    std::uint8_t v = *p++;
    // Both top bits set mark a run whose low six bits are its length: C5h means five copies of the
    // next byte. Smaller bytes stand for themselves.
    if (v >= 0xC0) {
      run = v & 0x3F;
      v = *p++;
    }
    for (std::size_t i = 0; i < run && n < want.frame.size(); ++i) want.frame[n++] = v;
  }
  ++p;  // the palette marker
  for (std::size_t i = 0; i < want.dac.size(); ++i) want.dac[i] = p[i] / 4;
  want.maxScanLine = 1;
  return want;
}

TEST(ProgramFlow, EndsInTextModeAfterShowingTheClosingPicture) {
  DemoRun r({'n', 0x31});
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.pc->vga.mode(), Vga::kModeText);
  EXPECT_EQ(r.demo->heap.bytesInUse(), 0u);
  ASSERT_TRUE(r.lastPicture);
  const VgaPicture want = expectedClosingPicture();
  EXPECT_TRUE(r.lastPicture->frame == want.frame);
  EXPECT_TRUE(r.lastPicture->dac == want.dac);
  // Only the low five bits of this register hold the row height less one; the upper bits serve
  // other purposes.
  EXPECT_EQ(r.lastPicture->maxScanLine & 0x1F, 1);
}

struct CardCase {
  const char* name;
  Key answer;
  bool touched;
};

class CardAccess : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardAccess, TheCardIsReachedOnlyWithMusic) {
  // Checked before moduleDirectory is first used, because its copy_file throws when the source is
  // missing.
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(ZV_BUILD_DIR) / "zwipo.xm")) << "the build writes zwipo.xm";
  DemoRun r(GetParam().answer, Coprocessor::FromHost, moduleDirectory());
  r.demo->player = makePlayerAdapter(r.pc->machine, r.pc->data);
  // The card's ports at any base 2X0h: 2X0h-2XFh and 3X0h-3X7h (the VGA's
  // own ports lie above 3B0h).
  int cardAccesses = 0;
  r.pc->machine.portBus().setRecorder([&](const PortAccess& a) {
    cardAccesses += (a.port >= 0x210 && a.port <= 0x26F) || (a.port >= 0x310 && a.port <= 0x367);
  });
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(cardAccesses > 0, GetParam().touched) << cardAccesses;
}

INSTANTIATE_TEST_SUITE_P(Answers, CardAccess,
                         ::testing::Values(CardCase{"no", {'n', 0x31}, false}, CardCase{"yes", {'y', 0x15}, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ProgramFlow, MissingModulePrintsStatusOneAndTheScenesStillRun) {
  DemoRun r({'y', 0x15});
  // The run uses the default directory, which is empty, so this adapter's Load finds no module.
  r.demo->player = makePlayerAdapter(r.pc->machine, r.pc->data);
  EXPECT_EQ(r.run(), 0);
  EXPECT_EQ(r.out, kQuestion + "1\r\n");
  EXPECT_TRUE(r.lastPicture);
}

TEST(ProgramFlow, WithoutACoprocessorEndsAtOnceWithCode255) {
  // No player is set despite the yes, because the run ends before the question is even printed.
  DemoRun r({'y', 0x15}, Coprocessor::Absent);
  EXPECT_EQ(r.run(), 255);
  EXPECT_EQ(r.out, "Numeric co-processor required\r\n");
  EXPECT_FALSE(r.lastPicture);
}

TEST(ProgramFlow, ABufferThatDoesNotFitIsRunTimeError203) {
  DemoRun r({'n', 0x31});
  for (int i = 0; i < 4; ++i) r.demo->heap.GetMem(kScreenBufferSize);  // 44,000 bytes of the cap left
  // Stays -1 if run() returns normally, so expecting 203 also proves that the error left as a
  // ProgramExit exception, unlike the plain return value 255 above.
  int code = -1;
  try {
    r.run();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 203);
  EXPECT_EQ(r.out, kQuestion + "Runtime error 203 at 0000:02A7.\r\n");
  EXPECT_FALSE(r.lastPicture);
}

}  // namespace
}  // namespace zv::demo
