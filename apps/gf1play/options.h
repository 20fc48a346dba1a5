#pragma once
// gf1play's command line: the mode (play, render, trace, info), how far to
// play, and the settings the player is started with.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/wav_recorder.h"

namespace gf1play {

enum class Mode { Play, Render, Trace, Info };

// A song that never ends by itself stops here unless --seconds says otherwise.
constexpr double kDefaultCapSeconds = 20 * 60;

struct Options {
  Mode mode = Mode::Play;
  std::string file;
  std::string wavPath;  // --render
  bool json = false;
  bool dma = true;
  std::uint32_t offset = 0;

  int loops = 1;                            // passes through the song in all
  double capSeconds = kDefaultCapSeconds;   // of playing time, from the start of the music
  zv::host::SoundRate rate = zv::host::SoundRate::Hz44100;
  std::uint8_t timerSource = 1;             // 0 the PC timer, 1 the card's timer 1
  std::int8_t volume = -1;                  // -1: chosen from the channel count
  std::int8_t separation = 36;
};

// "auto" or a whole number -16..50 (-1 is "auto" too, as the player reads it).
std::optional<std::int8_t> parseVolume(const std::string& text);

// Parses the command line into o. Returns the exit code when the program is
// to end here: 0 after --help, 2 after a bad option (its message written on
// stderr).
std::optional<int> parseOptions(int argc, char** argv, Options& o);

}  // namespace gf1play
