/*
 * Checks that an output is written to a temporary file beside its target and takes the target's
 * place only at commit(). The tests other than the device one work in a Scratch directory and look
 * at the bytes, modes or names left in it. An OutputFile that ends without a commit must leave
 * neither changed bytes nor a stray file. A device is the exception to all this, being written in
 * place.
 */
#include "platform/host/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_names.h"

namespace zv::host {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path dir;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "zv-output-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  ~Scratch() { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  // Sorted, because directory_iterator gives entries in no set order and the tests compare whole
  // lists.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(dir)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }
};

// The temporary stream closes at the end of the statement, so the bytes can be read back straight
// after. An existing file is cut to nothing first.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(OutputFile, TheTargetKeepsItsBytesUntilTheCommit) {
  Scratch s;
  const std::string target = s.at("out.wav");
  put(target, "old");
  OutputFile out(target);
  EXPECT_NE(out.path(), target);
  EXPECT_EQ(fs::path(out.path()).parent_path(), s.dir);
  put(out.path(), "new");
  EXPECT_EQ(get(target), "old");
  out.commit();
  EXPECT_EQ(get(target), "new");
  EXPECT_EQ(s.names(), std::vector<std::string>{"out.wav"});
}

// An output given up, by discard() or by its end without a commit.
struct AbandonCase {
  const char* what;
  bool existed;
  bool discarded;
};

class OutputFileAbandoned : public ::testing::TestWithParam<AbandonCase> {};

TEST_P(OutputFileAbandoned, LeavesTheTargetAsItWas) {
  const AbandonCase& c = GetParam();
  Scratch s;
  const std::string target = s.at("out.bin");
  if (c.existed) put(target, "old");
  {
    // The inner block ends the OutputFile's life before the checks, so the cases without discard()
    // rely on the destructor to clean up.
    OutputFile out(target);
    put(out.path(), "half");
    if (c.discarded) out.discard();
  }
  if (c.existed) {
    EXPECT_EQ(get(target), "old");
    EXPECT_EQ(s.names(), std::vector<std::string>{"out.bin"});
  } else {
    EXPECT_TRUE(s.names().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, OutputFileAbandoned,
                         ::testing::Values(AbandonCase{"an old file, discarded", true, true},
                                           AbandonCase{"an old file, never committed", true, false},
                                           AbandonCase{"no file before, discarded", false, true},
                                           AbandonCase{"no file before, never committed", false, false}),
                         names::ByWhat());

TEST(OutputFile, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
  Scratch s;
  // umask can only be read by setting it, so it is set and put back at once. With a mask of 022
  // the new file should have mode 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const std::string fresh = s.at("fresh");
  OutputFile made(fresh);
  EXPECT_FALSE(made.replaces());
  made.commit();
  const std::string kept = s.at("kept");
  put(kept, "old");
  ::chmod(kept.c_str(), 0640);
  OutputFile replaced(kept);
  EXPECT_TRUE(replaced.replaces());
  replaced.commit();
  struct stat st{};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // 0640 differs from the 0644 a mask of 022 would give, so it shows that the old file's mode was
  // carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputFile, ALinkLeadsToTheFileReplacedAndStaysALink) {
  Scratch s;
  put(s.at("real.wav"), "old");
  fs::create_symlink("real.wav", s.at("link.wav"));
  fs::create_symlink("later.wav", s.at("dangling.wav"));
  for (const char* name : {"link.wav", "dangling.wav"}) {
    OutputFile out(s.at(name));
    // Only link.wav leads to an existing file; committing through dangling.wav creates later.wav.
    EXPECT_EQ(out.replaces(), std::string(name) == "link.wav") << name;
    put(out.path(), name);
    out.commit();
    EXPECT_TRUE(fs::is_symlink(s.at(name)));
    EXPECT_EQ(get(s.at(name)), name);
  }
  EXPECT_EQ(s.names(), (std::vector<std::string>{"dangling.wav", "later.wav", "link.wav", "real.wav"}));
}

TEST(OutputFile, ADeviceIsWrittenInPlace) {
  OutputFile out("/dev/null");
  EXPECT_EQ(out.path(), "/dev/null");
  EXPECT_FALSE(out.replaces());
  out.commit();
  // A commit that put a new file in place would leave a regular file here.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Each temporary file is one of its own, and keeps the suffix asked for.
TEST(OutputFile, TwoOutputsOfOneTargetHaveNamesOfTheirOwn) {
  Scratch s;
  OutputFile a(s.at("run.mp4"), ".mp4");
  OutputFile b(s.at("run.mp4"), ".mp4");
  EXPECT_NE(a.path(), b.path());
  EXPECT_EQ(fs::path(a.path()).extension(), ".mp4");
  // The two names are the temporary files, there from construction; run.mp4 is not made before a
  // commit.
  EXPECT_EQ(s.names().size(), 2u);
}

TEST(OutputFile, ATargetThatCannotBeWrittenIsNamed) {
  Scratch s;
  fs::create_directory(s.at("dir"));
  std::vector<std::string> targets = {s.at("absent/out.wav"), s.at("dir")};
  // Permissions do not hold back the superuser.
  if (::geteuid() != 0) {
    put(s.at("locked"), "old");
    ::chmod(s.at("locked").c_str(), 0444);
    targets.push_back(s.at("locked"));
  }
  for (const std::string& target : targets) {
    try {
      OutputFile out(target);
      // Reaching this line means the constructor accepted the target; the error is due at
      // construction, before any bytes are written.
      ADD_FAILURE() << target << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot write " + target + ": "), std::string::npos) << e.what();
    }
  }
  // absent/out.wav leaves no entry, hence one less: dir and locked make 2 for 3 targets, or dir
  // alone makes 1 for the superuser's 2.
  EXPECT_EQ(s.names().size(), targets.size() - 1);  // nothing beside them
}

}  // namespace
}  // namespace zv::host
