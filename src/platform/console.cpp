#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/key_codes.h"

namespace zv {

namespace {

// The terminal's settings while raw mode is on, for the signal and exit
// handlers; only one terminal is ever raw at a time.
struct termios gSaved;
std::atomic<int> gRawFd{-1};

void restoreTerminal() {
  int fd = gRawFd.exchange(-1);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &gSaved);
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

extern "C" void onFatalSignal(int sig) {
  restoreTerminal();  // tcsetattr is async-signal-safe
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void installRestorers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restoreTerminal);
  for (int sig : kFatalSignals) {
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

// Raw mode for one read: no line editing, no echo, CR as typed (Enter is 0Dh
// as on the PC); signals still come from Ctrl+C.
class RawMode {
 public:
  explicit RawMode(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return;
    installRestorers();
    gSaved = t;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    gRawFd.store(fd);
    tcsetattr(fd, TCSANOW, &t);
  }
  ~RawMode() { restoreTerminal(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
};

bool readable(int fd, bool wait) {
  struct pollfd p {fd, POLLIN, 0};
  for (;;) {
    int n = ::poll(&p, 1, wait ? -1 : 0);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return true;  // let the read report it
  }
}

}  // namespace

Console::Console(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

Console::~Console() { restoreTerminal(); }

Key Console::readKey() {
  std::fflush(stdout);
  auto k = read(true);
  return k ? *k : keys::kEnter;
}

std::optional<Key> Console::pollKey() { return read(false); }

std::optional<Key> Console::read(bool wait) {
  if (ended_) return keys::kEnter;
  std::optional<RawMode> raw;
  if (terminal_) raw.emplace(fd_);
  if (!readable(fd_, wait)) return std::nullopt;
  unsigned char byte;
  ssize_t n;
  do {
    n = ::read(fd_, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) {
    ended_ = true;
    return keys::kEnter;
  }
  // The rest of a key's escape sequence, or type-ahead, would otherwise reach
  // the shell after the program ends.
  if (terminal_) tcflush(fd_, TCIFLUSH);
  // A line feed from a file or pipe is the end of a typed line: Enter.
  if (!terminal_ && byte == 0x0A) return keys::kEnter;
  return keyForAscii(byte);
}

}  // namespace zv
