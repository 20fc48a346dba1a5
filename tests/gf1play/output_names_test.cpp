// The names of a run's outputs for each of several modules.
#include "gf1play/output_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace gf1play {
namespace {

// Checks how an output path is made from a target and a module's path. A target naming a directory
// gets the module's name without its folder and last extension, plus .wav or .raw; otherwise %n is
// replaced by that name and %% by a percent sign. Stems always go into a directory, with a channel
// number of at least two digits.
struct NameCase {
  const char* target;
  const char* module;
  bool raw;
  const char* path;
};

TEST(RenderPath, NamesEachModulesFile) {
  const NameCase cases[] = {
      {"out.wav", "music/arg.xm", false, "out.wav"},  // one name for one module
      {"-", "arg.xm", false, "-"},
      {"out/", "music/arg.xm", false, "out/arg.wav"},
      {"out/", "music/arg.xm", true, "out/arg.raw"},
      {"out/%n.flac", "/a/b/Tune.Final.mod", false, "out/Tune.Final.flac"},
      {"%n-%n.ogg", "x.s3m", false, "x-x.ogg"},
      {"100%%-%n.wav", "x.s3m", false, "100%-x.wav"},
      {"%d%.wav", "x.s3m", false, "%d%.wav"},  // only %n and %% stand for something
      {"out/", "noextension", false, "out/noextension.wav"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(renderPath(c.target, c.module, c.raw), c.path) << c.target << " for " << c.module;
  }
}

TEST(RenderPath, AnExistingDirectoryNeedsNoSlash) {
  // The directory must really exist: without a trailing slash, only the file system can tell it
  // from a file name.
  const std::string dir = ::testing::TempDir() + "render_path_dir";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(namesDirectory(dir));
  EXPECT_EQ(renderPath(dir, "m/song.xm", false), dir + "/song.wav");
  // This file was never written, so the path counts as a file's name.
  EXPECT_FALSE(namesDirectory(dir + "/song.wav"));
  EXPECT_FALSE(namesDirectory("-"));
  std::filesystem::remove_all(dir);
}

TEST(StemPath, NumbersTheChannelsFromOne) {
  EXPECT_EQ(stemPath("stems", "music/arg.xm", 1), "stems/arg-01.wav");
  EXPECT_EQ(stemPath("stems/", "arg.xm", 32), "stems/arg-32.wav");
}

}  // namespace
}  // namespace gf1play
