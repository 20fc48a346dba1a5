// Writes the demo's music module: zwipo OUTPUT.xm
#include <cstdio>
#include <fstream>
#include <iostream>

#include "score.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zwipo OUTPUT.xm\n";
    return 2;
  }
  std::vector<std::string> errors;
  const zv::zwipo::Song song = zv::zwipo::composeSong(errors);
  for (const std::string& e : zv::zwipo::songProblems(song)) errors.push_back(e);
  // Mistakes from composing and from checking the song are printed together, and the output is not
  // opened until there are none, so a faulty score leaves an existing module untouched.
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << "zwipo: " << e << '\n';
    return 1;
  }
  const auto bytes = zv::zwipo::writeXm(song);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error shows in the test below.
  out.close();
  if (!out) {
    std::cerr << "zwipo: cannot write " << argv[1] << '\n';
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
