#include "platform/host/sdl_audio.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace zv::host {

namespace {

// The runtime library's name (its soname), as a program linked with SDL2
// names it: there the load returns the library already mapped.
constexpr const char* kLibrary = "libSDL2-2.0.so.0";

std::string loaderReason() {
  const char* reason = dlerror();
  return std::string("cannot load SDL2 for sound: ") + (reason ? reason : "no reason given");
}

template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
  dlerror();
  void* address = dlsym(library, name);
  slot = reinterpret_cast<Function>(address);
  return address != nullptr;
}

SdlAudio load() {
  dlerror();
  // Kept open for the life of the process: SDL's audio thread and its exit
  // handlers run in it.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(loaderReason());
  SdlAudio a{};
  const bool bound = bind(library, "SDL_InitSubSystem", a.initSubSystem) &&
                     bind(library, "SDL_QuitSubSystem", a.quitSubSystem) &&
                     bind(library, "SDL_GetError", a.getError) &&
                     bind(library, "SDL_OpenAudioDevice", a.openAudioDevice) &&
                     bind(library, "SDL_CloseAudioDevice", a.closeAudioDevice) &&
                     bind(library, "SDL_PauseAudioDevice", a.pauseAudioDevice);
  if (!bound) {
    // A library by that name that is not SDL2 (or too old an SDL2).
    std::string reason = loaderReason();
    dlclose(library);
    throw std::runtime_error(reason);
  }
  return a;
}

}  // namespace

const SdlAudio& loadSdlAudio() {
  // A throw leaves the table unset: the next call loads again.
  static const SdlAudio table = load();
  return table;
}

}  // namespace zv::host
