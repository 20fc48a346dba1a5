/*
 * Expands input paths into an InputList by recursion. A Reader's add files a module at once and
 * opens a playlist; readLines turns each line of that list into a path and hands it back to add,
 * so nested entries land in play order. The open stack holds the canonical paths of the lists
 * being read, and both the loop check and the depth limit rest on it. Trouble with an entry
 * becomes a message in problems, and reading goes on with the next one.
 */
#include "gf1play/playlist.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace gf1play {
namespace {

namespace fs = std::filesystem;

// Compared with the open stack before a list is read: sixteen lists can be open at once, and a
// seventeenth is refused.
constexpr int kDeepestNesting = 16;

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// file:///path/with%20blanks: the path, its %XX escapes decoded.
std::string urlPath(std::string_view url) {
  // The caller has already matched these seven characters in either case; remove_prefix on a
  // shorter view would be undefined.
  url.remove_prefix(std::string_view("file://").size());
  // file://localhost/path names the same file as file:///path.
  if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // A '%' without two hex digits after it stays as it is, so "100%" survives. "%20" gives 2 * 16
    // + 0 = 32, a blank.
    if (url[i] == '%' && i + 2 < url.size() && hexDigit(url[i + 1]) >= 0 && hexDigit(url[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hexDigit(url[i + 1]) * 16 + hexDigit(url[i + 2])));
      i += 2;
    } else {
      path.push_back(url[i]);
    }
  }
  return path;
}

bool hasScheme(std::string_view entry) {
  const std::size_t colon = entry.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

struct Reader {
  InputList& into;
  std::vector<std::string> open;  // the lists being read, outermost first

  void add(const std::string& path) {
    if (!isPlaylist(path)) {
      into.modules.push_back(path);
      return;
    }
    // Recorded ahead of the checks, so a list that is then refused or cannot be read is here too.
    into.playlists.push_back(path);
    // Canonical paths make two spellings of one file compare equal. Only open lists are searched:
    // naming a list twice side by side is no loop.
    if (std::find(open.begin(), open.end(), fs::weakly_canonical(path).string()) != open.end()) {
      into.problems.push_back(path + ": the playlist lists itself, through " + std::to_string(open.size()) +
                              (open.size() == 1 ? " list" : " lists"));
      return;
    }
    if (open.size() >= kDeepestNesting) {
      into.problems.push_back(path + ": playlists nested more than " + std::to_string(kDeepestNesting) + " deep");
      return;
    }
    std::ifstream file(path, std::ios::binary);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      into.problems.push_back(path + ": cannot read the playlist: it is a directory");
      return;
    }
    if (!file) {
      into.problems.push_back(path + ": cannot read the playlist: " + std::strerror(errno));
      return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
      into.problems.push_back(path + ": cannot read the playlist: " + std::strerror(errno));
      return;
    }
    open.push_back(fs::weakly_canonical(path).string());
    readLines(text.str(), path);
    open.pop_back();
  }

  void readLines(std::string_view text, const std::string& listPath) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const fs::path base = fs::path(listPath).parent_path();
    int lineNumber = 0;
    while (!text.empty()) {
      // A last line without '\n' makes find return npos; the minimum here and in the next removal
      // keeps both within the text.
      const std::size_t end = std::min(text.find('\n'), text.size());
      std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      ++lineNumber;
      // The CR goes first, since blanks in front of it would otherwise escape the trimming.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      if (line.empty() || line.front() == '#') continue;
      std::string entry(line);
      if (lower(entry.substr(0, 7)) == "file://") {
        entry = urlPath(entry);
      } else if (hasScheme(entry)) {
        into.problems.push_back(listPath + ":" + std::to_string(lineNumber) + ": " + entry +
                                " is no local file; the player reads files only");
        continue;
      }
      const fs::path p(entry);
      add(p.is_absolute() || base.empty() ? p.string() : (base / p).string());
    }
  }
};

}  // namespace

bool isPlaylist(const std::string& path) {
  const std::string ext = lower(fs::path(path).extension().string());
  return ext == ".m3u" || ext == ".m3u8";
}

// The list's own path starts the open stack, so text that names its own list is caught.
void readPlaylist(const std::string& text, const std::string& listPath, InputList& into) {
  Reader reader{into, {fs::weakly_canonical(listPath).string()}};
  reader.readLines(text, listPath);
}

InputList expandInputs(const std::vector<std::string>& args) {
  InputList list;
  Reader reader{list, {}};
  for (const std::string& a : args) reader.add(a);
  return list;
}

}  // namespace gf1play
