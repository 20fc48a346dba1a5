/*
 * Plays the whole film scene on an emulated machine and checks the screen, the DAC and the number
 * of frames shown. A test writes a film into its own directory, or leaves it out, builds a
 * SceneRig on that directory and hands watch a callback that receives the frame number, counted
 * from 1. FilmScene then runs to its end in one call, so the film and the callback must be in
 * place before it. Checks tied to a frame, and key presses, belong in the callback; totals are
 * read afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "demo/scene_rig.h"

namespace zv::demo {
namespace {

using testing::kEscape;
using testing::kEscapeScan;
using testing::SceneRig;

constexpr int kSceneFrames = 255;
constexpr int kWidth = 320;
constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kPixelBytes = 160 * 120;
constexpr std::uint8_t kInk = 15;

// A film frame: palette entries stored blue, green, red, then the pixels.
struct FilmFrame {
  std::vector<std::uint8_t> palette = std::vector<std::uint8_t>(kPaletteBytes, 0);
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixelBytes, 0);
  static FilmFrame filled(std::uint8_t index) {
    FilmFrame f;
    std::fill(f.pixels.begin(), f.pixels.end(), index);
    return f;
  }
};

// A DOS directory of its own for each test, with or without a film in it.
class FilmSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other builds may run the same test at the same time.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv-film-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run leaves its directory behind and process ids are reused, so an old film could
    // turn up in a test that needs none.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The frames, then optionally the first `tail` bytes of one more frame.
  void writeFilm(const std::vector<FilmFrame>& frames, const FilmFrame* partial = nullptr, std::size_t tail = 0) {
    std::ofstream out(dir_ / "plitvek.qvf", std::ios::binary);
    auto put = [&](const std::vector<std::uint8_t>& v, std::size_t n) {
      out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(n));
    };
    for (const FilmFrame& f : frames) {
      put(f.palette, kPaletteBytes);
      put(f.pixels, kPixelBytes);
    }
    if (partial) {
      // The tail counts from the start of the record, so 868 writes all 768 palette bytes and then
      // 100 pixels. It must not exceed 19,968, a whole frame, or the write reads past the pixel
      // vector.
      put(partial->palette, std::min(tail, kPaletteBytes));
      if (tail > kPaletteBytes) put(partial->pixels, tail - kPaletteBytes);
    }
  }
  std::string dir() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

std::uint8_t at(const std::vector<std::uint8_t>& screen, int x, int y) {
  return screen[static_cast<std::size_t>(y * kWidth + x)];
}

TEST_F(FilmSceneTest, MissingOrUnopenableFilmShowsWhiteFramesForTheWholeScene) {
  for (bool directoryInItsPlace : {false, true}) {
    SCOPED_TRACE(directoryInItsPlace ? "a directory named plitvek.qvf" : "no film");
    if (directoryInItsPlace) std::filesystem::create_directory(std::filesystem::path(dir()) / "plitvek.qvf");
    SceneRig rig(dir());
    int checked = 0;
    rig.watch([&](int frame) {
      if (frame != 1 && frame != 128 && frame != kSceneFrames) return;
      for (int i = 0; i < 256; ++i) ASSERT_EQ(rig.dac(i), (std::array<std::uint8_t, 3>{63, 63, 63})) << "entry " << i;
      std::set<std::uint8_t> shown;
      for (std::uint8_t p : rig.screen()) shown.insert(p);
      EXPECT_TRUE(shown.count(0));
      shown.erase(kInk);  // the caption, white on white
      EXPECT_EQ(shown, std::set<std::uint8_t>{0}) << "frame " << frame;
      ++checked;
    });
    FilmScene(rig.demo);
    EXPECT_EQ(rig.frames(), kSceneFrames);
    EXPECT_EQ(checked, 3);
  }
}

TEST_F(FilmSceneTest, CaptionFirstAppearsInFrameTwentyAtTheRightEdge) {
  SceneRig rig(dir());
  rig.watch([&](int frame) {
    if (frame > 20) return;
    auto screen = rig.screen();
    int ink = 0, left = kWidth;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (at(screen, x, y) == kInk) {
          ++ink;
          left = std::min(left, x);
          // The range fits a glyph at y = 110 that is 24 rows tall, down to 133, with blocks
          // pushed up by at most 2 rows.
          EXPECT_TRUE(y >= 108 && y <= 133) << "row " << y;
        }
    if (frame < 20) {
      EXPECT_EQ(ink, 0) << "frame " << frame;
    } else {
      // With no ink at all, left would still be 320 and pass the next check.
      EXPECT_GT(ink, 0);
      EXPECT_GE(left, 286);  // 'E' at x = 286, pushed right by up to 2 pixels
    }
  });
  FilmScene(rig.demo);
}

TEST_F(FilmSceneTest, ShowsThePaletteAsItsNegative) {
  struct Case {
    std::array<std::uint8_t, 3> storedBgr;
    std::array<std::uint8_t, 3> dacRgb;
  };
  // In the last case red is 201 / 4 = 50 and 63 - 50 = 13, green 130 / 4 = 32 gives 31, and blue 7
  // / 4 = 1 gives 62. The third case has only blue set, so a swapped byte order would show.
  const Case cases[] = {
      {{0, 0, 0}, {63, 63, 63}},
      {{255, 255, 255}, {0, 0, 0}},
      {{255, 0, 0}, {63, 63, 0}},
      {{7, 130, 201}, {13, 31, 62}},  // components divided by 4, rounded down
  };
  FilmFrame frame;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    std::copy(cases[i].storedBgr.begin(), cases[i].storedBgr.end(), frame.palette.begin() + static_cast<long>(3 * i));
  writeFilm({frame});
  SceneRig rig(dir());
  // Escape in the first frame ends the scene there, so the DAC read afterwards still holds that
  // frame's palette.
  rig.watch([&](int) { rig.press(kEscape, kEscapeScan); });
  FilmScene(rig.demo);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(rig.dac(static_cast<int>(i)), cases[i].dacRgb) << "entry " << i;
}

TEST_F(FilmSceneTest, WidensEveryPixelToTwoColumnsFromRowFive) {
  FilmFrame frame;
  // Values run from 1 to 250 and never 0, so film can't be mistaken for cleared rows. Steps of 7
  // across and 13 down make a shift by one column or row visible.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) frame.pixels[static_cast<std::size_t>(y * 160 + x)] = static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 250);
  writeFilm({frame});
  SceneRig rig(dir());
  rig.watch([&](int) {
    auto screen = rig.screen();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Rows 120 to 159 are cleared over the film's last five rows.
        bool film = y >= 5 && y < 120;
        // Screen row 119 is the last film row expected and shows film row 114; columns 318 and 319
        // both show film column 159.
        std::uint8_t want = film ? frame.pixels[static_cast<std::size_t>((y - 5) * 160 + x / 2)] : 0;
        ASSERT_EQ(at(screen, x, y), want) << "x " << x << " y " << y;
      }
    }
    rig.press(kEscape, kEscapeScan);
  });
  FilmScene(rig.demo);
  EXPECT_EQ(rig.frames(), 1);
}

// A film of two frames and a piece of a third: the piece replaces only what
// it holds, then reads deliver nothing and the last picture stays until the
// thirtieth frame rewinds the film.
TEST_F(FilmSceneTest, ShortFilmHoldsItsLastFrameUntilTheRewind) {
  FilmFrame third = FilmFrame::filled(3);
  // The 100 pixels of the piece cover columns 0 to 199 of screen row 5, so column 300 keeps the
  // second frame's value.
  writeFilm({FilmFrame::filled(1), FilmFrame::filled(2)}, &third, kPaletteBytes + 100);
  struct Case {
    int frame;
    std::uint8_t first, later;  // film pixels (0, 0) and (150, 0)
  };
  // Frame 3 mixes both pictures, 3 on the left and 2 further right; a buffer cleared before each
  // read would show 0 there. Frame 31 is the first after the rewind.
  const Case cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 2}, {4, 3, 2}, {30, 3, 2}, {31, 1, 1}, {32, 2, 2}, {33, 3, 2}};
  SceneRig rig(dir());
  int checked = 0;
  rig.watch([&](int frame) {
    for (const Case& c : cases) {
      if (c.frame != frame) continue;
      auto screen = rig.screen();
      EXPECT_EQ(at(screen, 0, 5), c.first) << "frame " << frame;
      EXPECT_EQ(at(screen, 300, 5), c.later) << "frame " << frame;
      ++checked;
    }
  });
  FilmScene(rig.demo);
  EXPECT_EQ(checked, static_cast<int>(std::size(cases)));
}

TEST_F(FilmSceneTest, PlaysThirtyFramesInALoop) {
  std::vector<FilmFrame> frames;
  // One frame more than the loop plays: if the film ran to its end before rewinding, frame 31
  // would show 130 instead of 100.
  for (int i = 0; i < 31; ++i) frames.push_back(FilmFrame::filled(static_cast<std::uint8_t>(100 + i)));
  writeFilm(frames);
  SceneRig rig(dir());
  std::vector<std::uint8_t> shown;
  rig.watch([&](int) { shown.push_back(at(rig.screen(), 0, 5)); });
  FilmScene(rig.demo);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(kSceneFrames));
  // The 255 frames make eight full loops and 15 frames more, so the last one shows 114.
  for (std::size_t k = 0; k < shown.size(); ++k) ASSERT_EQ(shown[k], 100 + k % 30) << "frame " << k + 1;
}

TEST_F(FilmSceneTest, EscapeEndsTheSceneAfterTheFrameItIsReadIn) {
  struct Case {
    int frame;
    std::uint8_t ascii, scan;
    int framesShown;
  };
  const Case cases[] = {
      {1, kEscape, kEscapeScan, 1},
      {37, kEscape, kEscapeScan, 37},
      {5, 'x', 0x2D, kSceneFrames},  // other keys are discarded
  };
  for (const Case& c : cases) {
    SceneRig rig(dir());
    rig.watch([&](int frame) {
      if (frame == c.frame) rig.press(c.ascii, c.scan);
    });
    FilmScene(rig.demo);
    EXPECT_EQ(rig.frames(), c.framesShown);
    // The register holds the row height less one, so 2 stands for three lines.
    EXPECT_EQ(rig.pc.vga.maxScanLine(), 2) << "each row three scan lines tall";
  }
}

}  // namespace
}  // namespace zv::demo
