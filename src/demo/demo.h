#pragma once
// The demo's run-time context: the globals the program flow owns and the
// scenes share (all zero when the program starts), and the run-time services
// the scenes use (heap, keys, the pseudo-random generator).
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "demo/glyph_strip.h"
#include "demo/player_adapter.h"
#include "platform/data_area.h"
#include "platform/machine.h"
#include "screen/screen_services.h"

namespace zv::demo {

constexpr std::uint16_t kScreenBufferSize = 64000;

struct BarColorTable {
  std::array<std::uint8_t, 10> red{}, green{}, blue{};
};

// The demo's heap: blocks of the program's own memory below the free DOS
// memory, capped at 300,000 bytes. A request that does not fit ends the
// program with run-time error 203; freeing a block the heap did not give out
// ends it with run-time error 204 (invalid pointer operation). The message
// goes to the console through DOS from a buffer in the program's data segment.
class RuntimeHeap {
 public:
  RuntimeHeap(Machine& machine, DataArea& data, std::uint32_t base, std::uint32_t size);
  // A block of size bytes (at least one paragraph) at offset 0 of its segment.
  FarPtr GetMem(std::uint16_t size);
  void FreeMem(FarPtr block, std::uint16_t size);
  std::uint32_t bytesInUse() const;

 private:
  struct Block {
    std::uint32_t start, size;
  };
  [[noreturn]] void runError(int code);

  Machine& m_;
  std::uint32_t message_;  // console text buffer in the data segment
  std::uint32_t base_, size_;
  std::array<Block, 16> used_{};  // ordered by address
  int usedCount_ = 0;
};

// Scene 1's counters, kept for the whole run (the scene runs once).
struct ScrollerState {
  std::uint16_t t = 0;      // frames shown
  std::uint16_t slot = 0;   // text slot, 5 ends the scene
  std::uint16_t index = 0;  // character within the slot, from 1
};

struct Demo {
  Demo(Machine& machine, DataArea& data);

  Machine& machine;
  DataArea& data;
  screen::ScreenServices screen;
  RuntimeHeap heap;
  std::uint32_t consoleText;  // data-segment buffer for lines written through DOS

  std::uint8_t answerKey = 0;
  FarPtr fontTable;
  FarPtr drawBuffer;
  FarPtr backgroundBuffer;
  BarColorTable barColors;
  std::uint32_t randomSeed = 0;  // the program's one generator (32-bit LCG)
  std::uint8_t pendingScanCode = 0;  // second code of an extended key, 0 = none
  GlyphStrip glyphStrip;
  ScrollerState scroller;
  std::unique_ptr<PlayerAdapter> player;  // the module player's entry points
};

// Random(n): seed := seed x 134775813 + 1 (mod 2^32), then floor(seed x n / 2^32).
std::uint16_t Random(Demo& demo, std::uint16_t n);
// INT 16h: is a key pending; read one key without echo (extended keys give 0, then the scan code).
bool KeyPressed(Demo& demo);
std::uint8_t ReadKey(Demo& demo);
// Reads and discards keys for as long as one is pending.
void FlushKeys(Demo& demo);
// Writes text to the console through DOS (INT 21h, AH=40h, handle 1).
void WriteConsole(Demo& demo, std::string_view text);

void ScrollerScene(Demo& demo);
void ZoomScene(Demo& demo);
void FilmScene(Demo& demo);
void ShowClosingPicture(Demo& demo);

// The whole run: question, set-up, scenes, closing picture, teardown.
// Returns the exit code.
int RunDemo(Demo& demo);

}  // namespace zv::demo
