#pragma once
// Runs in virtual time follow the host's clock in the page: while the
// machine is ahead of the host, the page shows what it has and waits for
// its next animation frame; behind it, the machine runs on, but never keeps
// the page from drawing and taking keys for long.
#include <functional>

#include "platform/types.h"

namespace zv::web {

class PagePace {
 public:
  // Called with the machine's clock at a point where the page may have its
  // turn; show runs first when it does.
  void pace(Nanos machineNow, const std::function<void()>& show);
  // The machine's clock has jumped (a seek, another PC): the pace starts
  // afresh from where it stands next.
  void restart() { paced_ = false; }

 private:
  bool paced_ = false;
  double originMs_ = 0;     // host time at machine time 0, as the pace goes
  double lastYieldMs_ = 0;  // when the page last had its turn
};

}  // namespace zv::web
