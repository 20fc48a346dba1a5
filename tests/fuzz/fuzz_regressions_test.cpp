// Every input that ever made a fuzz target fail, replayed as the targets run
// it: tests/fuzz/cases/NAME is loaded, and played for 2.5 s of machine time
// with the card's synthesis drained. Under the asan preset a fault in any of
// them is a sanitizer report; in every build the load must end with one of
// the load statuses, give back all the DOS memory it took, and a loaded song
// must sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/module_fuzz.h"
#include "player/loader/loader_state.h"

namespace zv::fuzzing {
namespace {

std::filesystem::path casesDirectory() { return std::filesystem::path(ZV_SOURCE_DIR) / "tests" / "fuzz" / "cases"; }

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(casesDirectory(), ec)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> readCase(const std::string& name) {
  std::ifstream in(casesDirectory() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  std::replace_if(n.begin(), n.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return n;
}

class FuzzRegression : public ::testing::TestWithParam<std::string> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegression);

TEST_P(FuzzRegression, LoadsWithinItsStores) {
  const ScratchDirectory dir;
  const RunResult r = runModule(dir.path(), readCase(GetParam()), loadSetup());
  EXPECT_LE(r.status, player::kReadError);
  EXPECT_NE(r.status, player::kReadFailing);
  EXPECT_TRUE(r.memoryGivenBack);
}

TEST_P(FuzzRegression, PlaysOnTheCard) {
  const ScratchDirectory dir;
  const RunSetup setup = playSetup();
  const RunResult r = runModule(dir.path(), readCase(GetParam()), setup);
  EXPECT_LE(r.status, player::kReadError);
  EXPECT_TRUE(r.memoryGivenBack);
  // 2.5 s at the card's rate of 19,293 to 44,100 Hz.
  if (r.status == player::kLoaded) {
    EXPECT_GE(r.framesDrained, 19'293 * 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FuzzRegression, ::testing::ValuesIn(caseNames()), testName);

}  // namespace
}  // namespace zv::fuzzing
