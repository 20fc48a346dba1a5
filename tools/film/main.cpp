// filmgen: writes the demo's frame film.
//   filmgen OUTPUT.qvf [--preview DIR]
// With --preview it also writes DIR/frame_NN.png, each frame as the demo
// shows it.
#include <cstdio>
#include <string>
#include <vector>

#include "film_art.h"
#include "film_file.h"
#include "preview.h"

// Returns 2 for a bad command line, 1 when a file cannot be written and 0 on success.
int main(int argc, char** argv) {
  using namespace zv::film;
  std::string output;
  std::string previewDir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A --preview without a directory after it fails this test and the next one, and so ends in
    // the usage message, as does a second output name.
    if (arg == "--preview" && i + 1 < argc) {
      previewDir = argv[++i];
    } else if (output.empty() && !arg.starts_with("--")) {
      output = arg;
    } else {
      std::fprintf(stderr, "usage: filmgen OUTPUT.qvf [--preview DIR]\n");
      return 2;
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: filmgen OUTPUT.qvf [--preview DIR]\n");
    return 2;
  }

  std::vector<FrameBytes> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(encodeFrame(drawPicture(f)));

  if (!writeFilm(output, frames)) {
    std::fprintf(stderr, "filmgen: cannot write %s\n", output.c_str());
    return 1;
  }
  // The film is already complete on disk here, so a failed preview returns 1 but leaves the film
  // in place.
  if (!previewDir.empty()) {
    for (int f = 0; f < kFrames; ++f) {
      char name[32];
      // Frame 7 becomes /frame_07.png; the slash joins it to the directory.
      std::snprintf(name, sizeof name, "/frame_%02d.png", f);
      if (!writePreviewPng(previewDir + name, frames[static_cast<std::size_t>(f)])) {
        std::fprintf(stderr, "filmgen: cannot write %s%s\n", previewDir.c_str(), name);
        return 1;
      }
    }
  }
  return 0;
}
