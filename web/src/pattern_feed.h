#pragma once
// The pattern as it plays, for the page: the pattern's rows, a column per
// channel in the module's own tracker notation (as gf1play's pattern view
// writes them), the row playing, and the song's order list to jump by.
#include "platform/machine.h"
#include "player/module_player.h"

namespace zv::web {

// The song's order list (each order's pattern), once a song is loaded.
void sendOrders(const player::ModulePlayer& player);
// Tells the page the row playing, with the machine's time in seconds, when
// the song has moved to another row since the last time; with the pattern's
// rows when it has moved to another order.
class PatternFeed {
 public:
  void sendIfMoved(Machine& machine, const player::ModulePlayer& player);

 private:
  int order_ = -1;
  int row_ = -1;
  unsigned rowsOrder_ = ~0u;
  unsigned rowsPattern_ = ~0u;
};

}  // namespace zv::web
