// The row callback sees the rows gf1play --trace prints: the same orders,
// patterns, rows and tempo, a row's time less the start of the music.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "capi/capi_rig.h"

namespace zv::testing {
namespace {

// Runs the gf1play program with --trace and collects its output, then plays the same module
// through the library with a row callback that writes its rows in the same form. The text after
// each line's time must match exactly, while times are compared as numbers because the two sides
// count from different starts.
std::vector<std::string> traceLines(const std::string& command) {
  std::vector<std::string> out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // Without a pipe the list is empty, and the size check in the test fails.
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get())) out.emplace_back(line);
  return out;
}

TEST(CapiTrace, TheRowCallbackSeesTheRowsOfTheTrace) {
  const std::string command =
      std::string("ULTRASND=220,1,1,5,7 ") + ZV_BUILD_DIR + "/gf1play --trace --seconds 8 " + kPachiS3m + " 2>/dev/null";
  const std::vector<std::string> trace = traceLines(command);
  ASSERT_GT(trace.size(), 10u);
  struct Seen {
    std::vector<std::string> rows;
    std::vector<double> seconds;
  } seen;
  {
    Player p;
    gf1play_set_row_callback(
        p,
        [](void* user, const gf1play_row* r) {
          auto* s = static_cast<Seen*>(user);
          char line[96];
          // The leading comma and the newline match what is left of a trace line from its first
          // comma, as fgets keeps the newline.
          std::snprintf(line, sizeof line, ",%d,%d,%d,%d,%d\n", r->order, r->pattern, r->row, r->speed, r->bpm);
          s->rows.emplace_back(line);
          s->seconds.push_back(r->seconds);
        },
        &seen);
    gf1play_set_double(p, "seconds", 8);
    ASSERT_EQ(gf1play_load_file(p, kPachiS3m), GF1PLAY_OK);
    renderAll(p);
  }
  // A header, the rows, then the end.
  ASSERT_EQ(seen.rows.size(), trace.size() - 2);
  double start = 0;
  for (std::size_t i = 0; i < seen.rows.size(); ++i) {
    const std::string& line = trace[i + 1];
    const std::size_t comma = line.find(',');
    ASSERT_EQ(seen.rows[i], line.substr(comma)) << "row " << i;
    const double at = std::stod(line.substr(0, comma));
    // The first row sets the offset: 0.75 in the trace against 0 here gives 0.75, which later rows
    // must keep.
    if (i == 0) start = at - seen.seconds[0];
    EXPECT_NEAR(seen.seconds[i] + start, at, 1e-6) << "row " << i;
  }
}

}  // namespace
}  // namespace zv::testing
