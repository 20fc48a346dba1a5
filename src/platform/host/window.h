#pragma once
// The front end with a window (SDL2): the program runs in real time on its
// own thread while the main thread shows the picture at the display's own
// pace, one frame a vertical retrace (when the sound lags behind the
// machine, as late as the sound), and turns the window's keys into PC
// keys. The graphics mode opens the window and the text mode closes it; the
// text console stays on the terminal. Closing the window ends the run at once
// with exit code 0.
#include <functional>
#include <vector>

#include "platform/console.h"
#include "platform/host/key_script.h"
#include "platform/pc.h"

namespace zv::host {

struct WindowOptions {
  int scale = 0;  // window = scale x 320 by scale x 240; 0 = the largest that fits, up to 3
  bool fullscreen = false;
  std::vector<ScriptedKey> keys;
  // Host nanoseconds until the sound of the machine's present moment plays,
  // asked on the program's thread at each retrace: the picture waits as long,
  // and is seen with its sound. None: shown at once.
  std::function<std::int64_t()> soundDelay;
};

// A display is there when DISPLAY or WAYLAND_DISPLAY is set and SDL's video
// starts on it (not on a driver that only draws into memory).
bool displayAvailable();

// Runs program (which returns the exit code) on its own thread and shows the
// picture until it ends; returns its exit code. A ProgramExit thrown through
// the program gives its code.
int runInWindow(Pc& pc, Console& console, const WindowOptions& options, const std::function<int()>& program);

// The PC key for a window key press, if it is one the PC has that does not
// arrive as text (Escape, Enter, editing and function keys, Ctrl+letter).
struct SdlKeyPress {
  int sym;        // SDL_Keycode
  bool control;   // a Ctrl key is held
};
std::optional<Key> keyForSdl(SdlKeyPress press);

}  // namespace zv::host
