#pragma once
// The demo in the page: the emulated PC runs in virtual time inside the
// page's script. At each vertical retrace the card's sound goes to the page,
// and while the machine is ahead of the host's clock the picture is shown and
// the browser gets its turn until the next animation frame, so the demo keeps
// the display's 70 Hz pace. Keys come from the page; in text mode the clock
// stands still while the program waits for one, as at a terminal.
//
// In test mode the run does not wait for the host's clock: every retrace in
// graphics mode hands the page a hash of what the screen shows (frame,
// palette and CRTC 09h), and keys come from a script as with --keys.
#include <cstdint>
#include <vector>

#include "page_pace.h"
#include "platform/host/key_script.h"
#include "platform/key_codes.h"
#include "platform/pc.h"
#include "sound_pump.h"

namespace zv::web {

class DemoFront {
 public:
  DemoFront(int audioRate, bool test, std::vector<host::ScriptedKey> keys);

  // The demo from its question to its end; returns its exit code.
  int run();
  void press(Key key) { pc_.keyboard.push(key); }
  // The program ends at its next wait with exit code 0, as when the window closes.
  void stop() { pc_.machine.requestStop(0); }

 private:
  void onMode(std::uint8_t mode);
  void onRetrace();
  void show();
  void hashFrame();
  Key waitForKey();

  Pc pc_;
  bool test_;
  host::KeyScriptPlayer script_;
  SoundPump sound_;
  PagePace pace_;
  std::vector<std::uint8_t> rgb_;
  bool graphics_ = false;
  int sinceYield_ = 0;
};

}  // namespace zv::web
