#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace zv {
namespace {

// Standard input as a pipe holding text; closed at the end unless kept open.
struct PipeInput {
  explicit PipeInput(const std::string& text, bool keepOpen = false) {
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    if (!keepOpen) {
      close(fds[1]);
      fds[1] = -1;
    }
  }
  ~PipeInput() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2];
};

TEST(Console, APipeGivesOneKeyAByteAndEnterAtItsEnd) {
  PipeInput in("yN\x1b\n");
  Console console(in.fds[0]);
  EXPECT_FALSE(console.isTerminal());
  EXPECT_EQ(console.readKey(), (Key{'y', 0x15}));
  EXPECT_EQ(console.readKey(), (Key{'N', 0x31}));
  EXPECT_EQ(console.readKey(), (Key{0x1B, 0x01}));
  EXPECT_EQ(console.readKey(), (Key{0x0D, 0x1C}));  // a line feed is Enter
  EXPECT_EQ(console.readKey(), (Key{0x0D, 0x1C}));  // end of input
  EXPECT_EQ(console.pollKey(), (Key{0x0D, 0x1C}));
}

TEST(Console, PollDoesNotWaitForInputThatIsNotThere) {
  PipeInput in("", /*keepOpen=*/true);
  Console console(in.fds[0]);
  EXPECT_EQ(console.pollKey(), std::nullopt);
  ASSERT_EQ(write(in.fds[1], "j", 1), 1);
  EXPECT_EQ(console.pollKey(), (Key{'j', 0x24}));
}

}  // namespace
}  // namespace zv
