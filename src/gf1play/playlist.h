#pragma once
// The modules a command line names: its files in order, with each playlist
// (M3U or M3U8, by the extension .m3u or .m3u8) replaced by the files it
// lists.
#include <string>
#include <vector>

namespace gf1play {

struct InputList {
  std::vector<std::string> modules;    // in play order, as paths to open
  std::vector<std::string> playlists;  // every list read (inputs too: no output may replace one)
  std::vector<std::string> problems;   // one message per list that could not be read, naming it
};

// Whether the path names a playlist by its extension (in either case).
bool isPlaylist(const std::string& path);

// Reads a list's text: one entry a line, blank lines and lines starting with
// '#' (the extended M3U's tags) skipped, a UTF-8 byte-order mark and a CR at
// a line's end dropped. An entry is a path, relative ones taken from the
// list's own directory, or a file:// URL; a list in a list is read in its
// place. Appends to into; a line that names no local file (another URL) is a
// problem of its own.
void readPlaylist(const std::string& text, const std::string& listPath, InputList& into);

// The command line's files with every playlist read in its place. A list in
// a list that leads back to itself, or lists nested deeper than 16, are
// problems.
InputList expandInputs(const std::vector<std::string>& args);

}  // namespace gf1play
