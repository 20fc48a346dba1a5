// The program's whole run: the sound question, the player's set-up, the
// graphics mode, the three scenes, the closing picture and the teardown.
#include <array>
#include <string>

#include "demo/demo.h"

namespace zv::demo {

namespace {

constexpr std::uint8_t kModeGraphics = 0x13;
constexpr std::uint8_t kModeText = 0x03;
constexpr std::uint16_t kCoprocessorPresent = 0x0002;  // equipment word bit 1

// "zwipo.xm" as the program's length-prefixed string.
constexpr std::array<std::uint8_t, 9> kModuleName = {8, 'z', 'w', 'i', 'p', 'o', '.', 'x', 'm'};

// The player picks its output level by the song's channel count for this volume.
constexpr std::int8_t kAutomaticVolume = -1;  // the byte FFh
constexpr std::int8_t kStereoSeparation = 36;
constexpr std::uint8_t kCardTimer = 1;

// Red, green and blue steps of scene 1's ten bars.
constexpr BarColorTable kBarColors = {
    {1, 1, 2, 2, 3, 4, 4, 5, 5, 6},
    {6, 5, 4, 3, 2, 2, 3, 4, 5, 6},
    {6, 5, 5, 4, 4, 3, 2, 2, 1, 1},
};

bool coprocessorPresent(Demo& demo) {
  Regs r;
  demo.machine.intr(0x11, r);
  return (r.ax & kCoprocessorPresent) != 0;
}

// Only the letters a to z are folded to upper case.
bool musicEnabled(const Demo& demo) {
  std::uint8_t key = demo.answerKey;
  if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
  return key == 'J' || key == 'Y';
}

void writeLine(Demo& demo, std::string_view text) {
  WriteConsole(demo, text);
  WriteConsole(demo, "\r\n");
}

// The card settings go from the getters to the setters unchanged, in the
// order IRQ, DMA, port; then the module is loaded and its status printed.
void setUpMusic(Demo& demo) {
  PlayerAdapter& p = *demo.player;
  p.SetCardIrq(p.UltrasndIrq());
  p.SetCardDma(p.UltrasndDma());
  p.SetCardPort(p.UltrasndPort());
  const std::uint8_t status = p.Load(kModuleName.data(), 0, 0, 1);
  writeLine(demo, std::to_string(status));
}

void runScenes(Demo& demo) {
  ScrollerScene(demo);
  FlushKeys(demo);
  ZoomScene(demo);
  FlushKeys(demo);
  FilmScene(demo);
  FlushKeys(demo);
}

}  // namespace

int RunDemo(Demo& demo) {
  if (!coprocessorPresent(demo)) {
    writeLine(demo, "Numeric co-processor required");
    return 255;
  }
  writeLine(demo, "gus? (Yes/No?\?)");
  demo.answerKey = ReadKey(demo);
  // A host that gives the demo no player runs it silent.
  const bool music = musicEnabled(demo) && demo.player != nullptr;
  if (music) setUpMusic(demo);

  demo.fontTable = demo.screen.GetFontTable();
  demo.drawBuffer = demo.heap.GetMem(kScreenBufferSize);
  demo.backgroundBuffer = demo.heap.GetMem(kScreenBufferSize);
  demo.screen.SetVideoMode(kModeGraphics);
  demo.barColors = kBarColors;
  if (music) demo.player->StartMusic(kAutomaticVolume, kStereoSeparation, kCardTimer);

  runScenes(demo);

  // The film scene leaves every row three scan lines tall.
  demo.screen.SetMaxScanLine(1);
  ShowClosingPicture(demo);
  demo.machine.delayMs(1000);

  demo.heap.FreeMem(demo.backgroundBuffer, kScreenBufferSize);
  demo.heap.FreeMem(demo.drawBuffer, kScreenBufferSize);
  if (music) {
    demo.player->StopMusic();
    demo.player->FreeSong();
  }
  demo.screen.SetVideoMode(kModeText);
  return 0;
}

}  // namespace zv::demo
