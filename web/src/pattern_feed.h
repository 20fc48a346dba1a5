#pragma once
// The pattern as it plays, for the page: the rows around the one playing, a
// column per channel in the module's own tracker notation (as gf1play's
// pattern view writes them), and the song's order list to jump by.
#include "platform/machine.h"
#include "player/module_player.h"

namespace zv::web {

// The song's order list (each order's pattern), once a song is loaded.
void sendOrders(const player::ModulePlayer& player);
// The rows around the one playing now, with the machine's time in seconds.
void sendPattern(Machine& machine, const player::ModulePlayer& player);

// Sends the rows when the song has moved to another row since the last send.
class PatternFeed {
 public:
  void sendIfMoved(Machine& machine, const player::ModulePlayer& player);

 private:
  int order_ = -1;
  int row_ = -1;
};

}  // namespace zv::web
