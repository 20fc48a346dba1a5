#pragma once
// The demo's run-time context: the globals the program flow owns and the
// scenes share (all zero when the program starts), and the run-time services
// the scenes use (heap, keys, the pseudo-random generator).
#include <array>
#include <cstdint>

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
// program with run-time error 203.
class RuntimeHeap {
 public:
  RuntimeHeap(Machine& machine, std::uint32_t base, std::uint32_t size);
  FarPtr GetMem(std::uint16_t size);
  void FreeMem(FarPtr block, std::uint16_t size);

 private:
  struct Block {
    std::uint32_t start, size;
  };
  Machine& m_;
  std::uint32_t base_, size_;
  std::array<Block, 16> used_{};
  int usedCount_ = 0;
};

struct Demo {
  Demo(Machine& machine, DataArea& data);

  Machine& machine;
  DataArea& data;
  screen::ScreenServices screen;
  RuntimeHeap heap;

  std::uint8_t answerKey = 0;
  FarPtr fontTable;
  FarPtr drawBuffer;
  FarPtr backgroundBuffer;
  BarColorTable barColors;
  std::uint32_t randomSeed = 0;  // the program's one generator (32-bit LCG)
  PlayerAdapter* player = nullptr;  // the module player's entry points
};

// Random(n): seed := seed x 134775813 + 1 (mod 2^32), then floor(seed x n / 2^32).
std::uint16_t Random(Demo& demo, std::uint16_t n);
// INT 16h: is a key pending; read one key without echo (extended keys give 0, then the scan code).
bool KeyPressed(Demo& demo);
std::uint8_t ReadKey(Demo& demo);

void ScrollerScene(Demo& demo);
void ZoomScene(Demo& demo);
void FilmScene(Demo& demo);
void ShowClosingPicture(Demo& demo);

// The whole run: question, set-up, scenes, closing picture, teardown.
// Returns the exit code.
int RunDemo(Demo& demo);

}  // namespace zv::demo
