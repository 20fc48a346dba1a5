#pragma once
// What the library's tests share: a handle that goes with its scope, the
// modules they play, and a whole render.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gf1play/gf1play.h"

namespace zv::testing {

class Player {
 public:
  Player() { gf1play_create(&p_); }
  ~Player() { gf1play_destroy(p_); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  operator gf1play_player*() const { return p_; }  // NOLINT(google-explicit-constructor)

 private:
  gf1play_player* p_ = nullptr;
};

// A struct of the library's, its size field set.
template <class T>
T sized() {
  T t{};
  t.struct_size = sizeof t;
  return t;
}

inline std::string zwipoPath() { return std::string(ZV_BUILD_DIR) + "/zwipo.xm"; }
inline const char* kTecnoballzMod = "/usr/share/games/tecnoballz/musics/tecnoballz.mod";
inline const char* kPachiS3m = "/usr/share/pachi/music/stage3.s3m";

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every frame of the run, asked for in pieces of chunk frames (16-bit).
inline std::vector<std::int16_t> renderAll(gf1play_player* p, std::size_t chunk = 4096) {
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> buffer(2 * chunk);
  long n = 0;
  while ((n = gf1play_render(p, buffer.data(), chunk)) > 0) {
    all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * n);
  }
  return all;
}

}  // namespace zv::testing
