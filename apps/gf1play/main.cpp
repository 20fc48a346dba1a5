// gf1play: the module player on an emulated PC with a GF1 card. It loads a
// module as the demo does (card settings from ULTRASND, samples uploaded by
// DMA when the card has a DMA channel) and then acts by its mode: plays it
// through the sound device, renders it into a WAV file, traces its rows, or
// reports what the load left in the player.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "modes.h"
#include "options.h"
#include "platform/machine.h"

namespace {

int run(const gf1play::Options& o) {
  try {
    if (o.playSample) return gf1play::runPlaySample(o);
    switch (o.mode) {
      case gf1play::Mode::Info:
        return gf1play::runInfo(o);
      case gf1play::Mode::Trace:
        return gf1play::runTrace(o);
      case gf1play::Mode::Render:
        return gf1play::runRender(o);
      case gf1play::Mode::Play:
        return gf1play::runPlay(o);
    }
  } catch (const zv::ProgramExit& e) {
    return e.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gf1play: %s\n", e.what());
    return 1;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  gf1play::Options o;
  if (auto code = gf1play::parseOptions(argc, argv, o)) return *code;
  const int code = run(o);
  // A report or trace that did not reach its reader is a failure too.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "gf1play: cannot write the standard output%s%s\n", errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return 1;
  }
  return code;
}
