#pragma once
// gf1play's command line, read into the run's options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gf1play/run_options.h"

namespace gf1play {

// "C-4", "C#4" or "C4" (letters in either case): semitone and octave 0..9.
std::optional<SampleNote> parseNote(const std::string& text);
// "INSTRUMENT[:SAMPLE]", both counted from 1; the sample is 1 when not given.
std::optional<SampleNote> parseSampleChoice(const std::string& text);

// "auto" or a whole number -16..50 (-1 is "auto" too, as the player reads it).
std::optional<std::int8_t> parseVolume(const std::string& text);

// What the command line says beyond one run: the files, and the way through them.
struct ListOptions {
  std::vector<std::string> inputs;  // modules and playlists, as given
  std::string renderTarget;         // --render as given: a file, DIR/, a pattern with %n, or -
  bool shuffle = false;
  bool repeat = false;
};

// Parses the command line into o (the settings of every run) and list.
// Returns the exit code when the program is to end here: 0 after --help, 2
// after a bad option (its message written on stderr).
std::optional<int> parseOptions(int argc, char** argv, Options& o, ListOptions& list);

}  // namespace gf1play
