// gf1play: the module player on an emulated PC with a GF1 card. It loads
// each module as the demo does (card settings from ULTRASND, samples uploaded
// by DMA when the card has a DMA channel) and then acts by its mode: plays it
// through the sound device, renders it into a sound file, traces its rows,
// or reports what the load left in the player.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "modes.h"
#include "options.h"

int main(int argc, char** argv) {
  gf1play::Options o;
  gf1play::ListOptions list;
  if (auto code = gf1play::parseOptions(argc, argv, o, list)) return *code;
  const int code = gf1play::runFiles(o, list);
  // A report or trace that did not reach its reader is a failure too.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "gf1play: cannot write the standard output%s%s\n", errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return 1;
  }
  return code;
}
