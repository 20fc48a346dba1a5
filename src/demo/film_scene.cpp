// The third scene: the frame film "plitvek.qvf" shown as a colour negative,
// each pixel two columns wide and, with three scan lines a row, one and a
// half times as tall, under a caption of shaking enlarged letters.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "demo/demo.h"
#include "demo/film_file.h"
#include "demo/glyph_painter.h"
#include "demo/scene_texts.h"
#include "platform/memory_map.h"

namespace zv::demo {

namespace {

constexpr std::string_view kCaption = kSceneTexts[6];

constexpr char kFilmName[] = "plitvek.qvf";

// A frame of the film: a palette of 256 entries stored blue, green, red with
// 8-bit components, then 120 rows of 160 palette indices.
constexpr std::uint16_t kPaletteBytes = 768;
constexpr int kFilmWidth = 160;
constexpr int kFilmHeight = 120;
constexpr std::uint16_t kPixelBytes = kFilmWidth * kFilmHeight;
constexpr int kLoopFrames = 30;

constexpr int kWidth = 320;
constexpr int kFilmTop = 5;  // buffer row of the film's first row
// Rows 120 to 159 are cleared every frame: the caption (rows 108 to 133)
// lies on the film and this band, so none of the last frame's survives.
constexpr std::uint16_t kBandStart = 120 * kWidth;
constexpr std::uint16_t kBandBytes = 40 * kWidth;

constexpr std::int16_t kCaptionStart = 400;
constexpr std::int16_t kCaptionY = 110;
constexpr std::int16_t kCaptionStep = 6;   // pixels the caption moves left a frame
constexpr std::int16_t kGlyphPitch = 24;   // 8 pixels enlarged three times
constexpr std::uint8_t kThreeScanLines = 2;  // CRTC register 9: lines per row - 1
constexpr std::uint8_t kEscape = 27;

const FarPtr kFrame = FarPtr::fromLinear(memory_map::kVgaFrame);

// The scene's buffers live in the program's data segment, where DOS reads
// into them; like every global they hold zeros until first written. The
// scene runs once a run, so they are reserved when it starts.
struct FilmBuffers {
  std::uint32_t palette, pixels, name;
};

FilmBuffers reserveBuffers(Demo& demo) {
  FilmBuffers b{demo.data.reserve(kPaletteBytes), demo.data.reserve(kPixelBytes), demo.data.reserve(sizeof kFilmName)};
  Memory& memory = demo.machine.memory();
  std::memset(memory.span(b.palette, kPaletteBytes).data(), 0, kPaletteBytes);
  std::memset(memory.span(b.pixels, kPixelBytes).data(), 0, kPixelBytes);
  memory.copyIn(b.name, kFilmName, sizeof kFilmName);
  return b;
}

// Film pixel (x, y) becomes columns 2x and 2x + 1 of buffer row y + 5.
void widenFilm(Demo& demo, const FilmBuffers& b) {
  Memory& memory = demo.machine.memory();
  auto source = memory.span(b.pixels, kPixelBytes);
  auto target = memory.span(demo.drawBuffer.linear() + kFilmTop * kWidth, kFilmHeight * kWidth);
  for (std::size_t i = 0; i < source.size(); ++i) {
    target[2 * i] = source[i];
    target[2 * i + 1] = source[i];
  }
}

void drawCaption(Demo& demo, std::int16_t pos) {
  for (std::uint16_t i = 1; i <= kCaption.size(); ++i)
    PutJitterGlyph(demo, static_cast<std::int16_t>(pos + kGlyphPitch * (i - 1)), kCaptionY, textCharacter(kCaption, i));
}

// Every entry shown as its negative in the DAC's 6-bit components.
void setNegativePalette(Demo& demo, const FilmBuffers& b) {
  auto stored = demo.machine.memory().span(b.palette, kPaletteBytes);
  auto invert = [](std::uint8_t c) { return static_cast<std::uint8_t>(63 - c / 4); };
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* bgr = &stored[static_cast<std::size_t>(3 * i)];
    demo.screen.SetColor(static_cast<std::uint8_t>(i), invert(bgr[2]), invert(bgr[1]), invert(bgr[0]));
  }
}

}  // namespace

void FilmScene(Demo& demo) {
  const FilmBuffers buffers = reserveBuffers(demo);
  demo.screen.FillBuffer(demo.drawBuffer, kScreenBufferSize, 0);
  std::int16_t pos = kCaptionStart;
  demo.screen.SetMaxScanLine(kThreeScanLines);
  FilmFile film(demo.machine, buffers.name);
  int f = 0;
  const int end = -kGlyphPitch * static_cast<int>(kCaption.size());

  do {
    film.read(buffers.palette, kPaletteBytes);
    film.read(buffers.pixels, kPixelBytes);
    widenFilm(demo, buffers);
    demo.screen.FillBuffer(FarPtr::fromLinear(demo.drawBuffer.linear() + kBandStart), kBandBytes, 0);
    drawCaption(demo, pos);
    pos = static_cast<std::int16_t>(pos - kCaptionStep);
    demo.screen.WaitRetrace();
    setNegativePalette(demo, buffers);
    demo.screen.CopyBuffer(demo.drawBuffer, kFrame, kScreenBufferSize);
    if (++f == kLoopFrames) {
      f = 0;
      film.rewind();
    }
    if (KeyPressed(demo) && ReadKey(demo) == kEscape) break;
  } while (pos >= end);

  film.close();
}

}  // namespace zv::demo
