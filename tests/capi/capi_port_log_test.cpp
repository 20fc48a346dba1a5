// The port callback sees what gf1play --register-log writes: the same
// accesses, at the same machine times, with the same registers selected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "capi/capi_rig.h"

namespace zv::testing {
namespace {

// Runs the gf1play program with a register log, then renders the same module through the library
// with a port callback, and compares the two line by line. The callback formats each access with
// csvLine, so both sides become text in one layout. The program's lines are read first, and the
// library's list must match them from the first access on.
std::string csvLine(const gf1play_port_access& a) {
  char reg[16] = "";
  // A negative reg means no register goes with the access, and the field stays empty between its
  // two commas.
  if (a.reg >= 0) std::snprintf(reg, sizeof reg, "0x%02x", a.reg);
  char line[96];
  // A 16-bit value gets four hex digits, others two: an 8-bit write of 5 to port 0x322 with
  // register 0x43 at 0.25 s gives "0.250000,0x322,0x43,0x05,out".
  std::snprintf(line, sizeof line, a.bits == 16 ? "%.6f,0x%03x,%s,0x%04x,%s" : "%.6f,0x%03x,%s,0x%02x,%s", a.seconds,
                a.port, reg, a.value, a.write ? "out" : "in");
  return line;
}

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(CapiPortLog, ThePortCallbackSeesTheRegisterLogsAccesses) {
  const auto dir = std::filesystem::temp_directory_path() / ("zv-capi-ports-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "ports.csv").string();
  const std::string command = std::string("ULTRASND=220,1,1,5,7 ") + ZV_BUILD_DIR + "/gf1play --render " +
                              (dir / "out.wav").string() + " --seconds 1 --register-log " + log + " " + kTecnoballzMod +
                              " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::string> cli = lines(log);
  std::filesystem::remove_all(dir);

  std::vector<std::string> api;
  {
    Player p;
    gf1play_set_port_callback(
        p, [](void* user, const gf1play_port_access* a) { static_cast<std::vector<std::string>*>(user)->push_back(csvLine(*a)); },
        &api);
    gf1play_set_double(p, "seconds", 1);
    ASSERT_EQ(gf1play_load_file(p, kTecnoballzMod), GF1PLAY_OK);
    renderAll(p);
  }
  // gf1play logs on through the release of the song after the render.
  ASSERT_GT(api.size(), 1000u);
  ASSERT_GT(cli.size(), api.size());
  EXPECT_EQ(cli[0], "time_s,port,register,value,direction");
  // The header shifts the log by one; cli being longer than api keeps i + 1 in range.
  for (std::size_t i = 0; i < api.size(); ++i) ASSERT_EQ(api[i], cli[i + 1]) << "access " << i;
}

}  // namespace
}  // namespace zv::testing
