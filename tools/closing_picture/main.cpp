// Paints the closing picture and writes it as a PCX file and as a C++ source
// that embeds it in the program.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "composition.h"
#include "outputs.h"
#include "pcx.h"
#include "quantise.h"

int main(int argc, char** argv) {
  using namespace zv::closing_picture;
  CLI::App app{"Writes the demo's closing picture."};
  std::string pcxPath, sourcePath, previewPath;
  int zoom = 3;
  app.add_option("--pcx", pcxPath, "PCX file to write");
  app.add_option("--source", sourcePath, "C++ source embedding the PCX bytes");
  app.add_option("--preview", previewPath, "PNG preview to write");
  // The preview divides by this value, so zero has to be refused here.
  app.add_option("--zoom", zoom, "Enlargement of the preview")->check(CLI::Range(1, 8));
  CLI11_PARSE(app, argc, argv);

  const IndexedPicture picture = quantise(composeClosingPicture().colour);
  const std::vector<std::uint8_t> file = encodePcx(picture);
  std::string problem;
  // The check comes before any output is opened, so a failure here leaves earlier files untouched.
  if (!checkPcx(file, picture, problem)) {
    std::fprintf(stderr, "closing picture: %s\n", problem.c_str());
    return 1;
  }
  // An empty path means the option was not given and counts as success. The chain stops at the
  // first failed write: files already written stay, and later ones are not attempted. With no
  // paths at all the picture is still built and checked.
  const bool ok = (pcxPath.empty() || writeBytes(pcxPath, file)) &&
                  (sourcePath.empty() || writeEmbeddedSource(sourcePath, file)) &&
                  (previewPath.empty() || writePreview(previewPath, picture, zoom));
  if (!ok) {
    std::fprintf(stderr, "closing picture: cannot write the output files\n");
    return 1;
  }
  return 0;
}
