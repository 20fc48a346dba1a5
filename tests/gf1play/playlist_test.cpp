// Playlists: the files they list, in order, taken from the list's own
// directory, and the lists that cannot be read.
#include "gf1play/playlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gf1play {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Checks how playlists become one flat list of modules, first from text alone and then from files
// on disk. Relative entries are joined to the directory of the list that holds them, without
// resolving "..", while absolute paths and file URLs stand on their own. An entry or list that
// cannot be used adds a problem, and reading goes on with the next one.
struct ListCase {
  const char* what;
  const char* text;
  Names modules;
  std::size_t problems;
};

TEST(Playlist, ReadsTheEntriesOfAList) {
  const ListCase cases[] = {
      {"plain lines", "a.xm\nsub/b.mod\n", {"lists/a.xm", "lists/sub/b.mod"}, 0},
      {"extended M3U with CRLF and blanks", "#EXTM3U\r\n#EXTINF:12,A tune\r\n\r\n  a.xm  \r\n", {"lists/a.xm"}, 0},
      {"a byte-order mark, no newline at the end", "\xEF\xBB\xBF" "a.xm", {"lists/a.xm"}, 0},
      {"absolute paths and ..", "/music/a.xm\n../b.s3m\n", {"/music/a.xm", "lists/../b.s3m"}, 0},
      {"file URLs with escapes", "file:///music/my%20tune.xm\nfile://localhost/x.mod\n",
       {"/music/my tune.xm", "/x.mod"}, 0},
      {"another URL is a problem", "http://example.org/a.xm\nb.xm\n", {"lists/b.xm"}, 1},
      {"nothing but comments", "#EXTM3U\n# none\n", {}, 0},
  };
  for (const ListCase& c : cases) {
    // A new list for each case, so that entries and problems of one case do not count in the next.
    InputList list;
    readPlaylist(c.text, "lists/all.m3u", list);
    EXPECT_EQ(list.modules, c.modules) << c.what;
    EXPECT_EQ(list.problems.size(), c.problems) << c.what;
  }
}

TEST(Playlist, KnowsAListByItsExtension) {
  EXPECT_TRUE(isPlaylist("a.m3u"));
  EXPECT_TRUE(isPlaylist("dir/A.M3U8"));
  EXPECT_FALSE(isPlaylist("a.xm"));
  // The extension needs its dot: a file named just m3u is not a list.
  EXPECT_FALSE(isPlaylist("m3u"));
}

class PlaylistFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / "playlist_files";
    // Clears what an interrupted run may have left, so that each test starts with only an empty
    // sub directory.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a list is read.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(PlaylistFiles, AListInAListIsReadInItsPlace) {
  write("sub/inner.m3u8", "b.xm\n../c.xm\n");
  const std::string outer = write("outer.m3u", "a.xm\nsub/inner.m3u8\nd.xm\n");
  const InputList list = expandInputs({"first.mod", outer, "last.s3m"});
  const std::string d = dir_.string();
  // The inner list's modules stand between a.xm and d.xm, where its entry was. Its "../c.xm"
  // starts from sub, not from the outer list's directory.
  EXPECT_EQ(list.modules,
            (Names{"first.mod", d + "/a.xm", d + "/sub/b.xm", d + "/sub/../c.xm", d + "/d.xm", "last.s3m"}));
  EXPECT_EQ(list.playlists, (Names{outer, d + "/sub/inner.m3u8"}));
  EXPECT_TRUE(list.problems.empty());
}

TEST_F(PlaylistFiles, ListsThatCannotBeReadAreProblemsNamingThem) {
  write("loop.m3u", "a.xm\nloop.m3u\n");
  const InputList list = expandInputs({(dir_ / "loop.m3u").string(), (dir_ / "absent.m3u").string(),
                                       (dir_ / "sub").string() + ".m3u", "b.xm"});
  // The a.xm ahead of the self-reference is kept, and b.xm is still taken after three inputs with
  // problems.
  EXPECT_EQ(list.modules, (Names{(dir_ / "a.xm").string(), "b.xm"}));
  // Stops the test here if the count is wrong, since the next lines index into the problems.
  ASSERT_EQ(list.problems.size(), 3u);
  EXPECT_NE(list.problems[0].find("lists itself"), std::string::npos) << list.problems[0];
  EXPECT_NE(list.problems[1].find("absent.m3u: cannot read the playlist"), std::string::npos) << list.problems[1];
}

}  // namespace
}  // namespace gf1play
