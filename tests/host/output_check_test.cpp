/*
 * Checks how outputClash reports an output that would land on an input or on another output, and
 * how identifyFile and followLinks see paths that have no file yet. Each test builds a Files
 * directory of its own, where one file can be reached by several names. The clash cases turn short
 * names into full paths, then strip the directory from the message before comparing it.
 */
#include "platform/host/output_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/host/file_identity.h"

namespace zv::host {
namespace {

namespace fs = std::filesystem;

// A directory with a module m, links to it, and a link to a file still to be made.
struct Files {
  fs::path dir;
  Files() {
    // mkdtemp writes the unique name over the six X's, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "zv-check-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    std::ofstream(dir / "m") << "module";
    std::ofstream(dir / "other") << "other";
    // A relative link target counts from the link's own directory, so this leads to dir/m wherever
    // the test runs.
    fs::create_symlink("m", dir / "link");
    fs::create_hard_link(dir / "m", dir / "hard");
    fs::create_symlink("new", dir / "dangling");
    fs::create_directory(dir / "sub");
  }
  ~Files() { fs::remove_all(dir); }
  // An empty name stays empty, standing for an output not asked for; joined to dir it would name
  // the directory. Absolute paths such as /dev/null pass through.
  std::string at(const std::string& name) const { return name.empty() || name[0] == '/' ? name : (dir / name).string(); }
};

struct ClashCase {
  const char* what;
  std::vector<std::string> outputs;  // the first is "-a", the second "-b"
  const char* clash;                 // what the message says, "" for none
};

class OutputClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(OutputClash, FindsTheOutputThatIsAnotherFile) {
  const ClashCase& c = GetParam();
  Files f;
  std::vector<NamedPath> outputs;
  // Two names, so a case may list at most two outputs.
  const char* names[] = {"-a", "-b"};
  for (std::size_t i = 0; i < c.outputs.size(); ++i) outputs.push_back({names[i], f.at(c.outputs[i])});
  std::string message = outputClash({{"the module", f.at("m")}}, outputs);
  // The message names the paths as given; shorter to compare without the directory.
  for (std::size_t at; (at = message.find(f.dir.string() + "/")) != std::string::npos;)
    message.erase(at, f.dir.string().size() + 1);
  EXPECT_EQ(message, c.clash);
}

// When two outputs share a file, the message is about the second, -b. A device given twice is no
// clash, and neither is a path whose directory is missing.
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputClash,
    ::testing::Values(
        ClashCase{"the module itself", {"m"}, "-a m is the same file as the module m, which would be overwritten"},
        ClashCase{"another spelling", {"sub/../m"},
                  "-a sub/../m is the same file as the module m, which would be overwritten"},
        ClashCase{"a symbolic link", {"link"}, "-a link is the same file as the module m, which would be overwritten"},
        ClashCase{"a hard link", {"other", "hard"},
                  "-b hard is the same file as the module m, which would be overwritten"},
        ClashCase{"two new files of one name", {"new", "sub/../new"},
                  "-b sub/../new is the same file as -a new: two outputs cannot share a file"},
        ClashCase{"a link to a file still to be made", {"new", "dangling"},
                  "-b dangling is the same file as -a new: two outputs cannot share a file"},
        ClashCase{"two spellings of a directory", {"sub", "sub/."},
                  "-b sub/. is the same file as -a sub: two outputs cannot share a file"},
        ClashCase{"files of their own", {"other", "new"}, ""},
        ClashCase{"a device twice", {"/dev/null", "/dev/null"}, ""},
        ClashCase{"outputs not asked for", {"", ""}, ""},
        ClashCase{"a directory that does not exist", {"absent/new", "absent/new"}, ""}),
    names::ByWhat());

TEST(FileIdentity, AFileStillToBeMadeIsKnownByItsDirectoryAndName) {
  Files f;
  const auto id = identifyFile(f.at("sub/new"));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->kind, FileIdentity::Kind::Absent);
  EXPECT_EQ(id->name, "new");
  EXPECT_EQ(*id, *identifyFile(f.at("sub/../sub/new")));
  EXPECT_FALSE(identifyFile(f.at("absent/new")));
  // The link's text is only "new"; the result is the full path beside the link, though that file
  // does not exist.
  EXPECT_EQ(followLinks(f.at("dangling")), f.at("new"));
}

}  // namespace
}  // namespace zv::host
