#pragma once
// SDL2's audio functions, reached through the shared library loaded at first
// use: a program that never opens a sound device (a render to a file) does
// not load SDL2 and the libraries it depends on. In a program that links
// SDL2 anyway (the window), the load finds the library already there and
// the table points into it.
#include <SDL.h>

namespace zv::host {

struct SdlAudio {
  decltype(&SDL_InitSubSystem) initSubSystem;
  decltype(&SDL_QuitSubSystem) quitSubSystem;
  decltype(&SDL_GetError) getError;
  decltype(&SDL_OpenAudioDevice) openAudioDevice;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
};

// The table, loaded on the first call (thread-safe) and kept for the life of
// the process. A library that is missing or lacks one of the functions
// throws std::runtime_error "cannot load SDL2 for sound: " with the loader's
// reason; the next call tries again.
const SdlAudio& loadSdlAudio();

}  // namespace zv::host
