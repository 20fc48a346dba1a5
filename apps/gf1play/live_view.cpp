#include "live_view.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace gf1play {
namespace {

volatile std::sig_atomic_t quitSignal = 0;

void onQuitSignal(int signal) { quitSignal = signal; }

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

void writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

LiveTerminal::LiveTerminal() {
  if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios raw = saved_;
    // Ctrl-C arrives as a key, so the run ends through the same path as q.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  writeAll("\033[?1049h\033[?25l\033[H\033[2J");
}

LiveTerminal::~LiveTerminal() {
  writeAll("\033[?25h\033[?1049l");
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

void LiveTerminal::show(const std::string& picture) {
  // Each line is cleared to its end, and whatever lay below the picture too.
  std::string out = "\033[H";
  std::size_t from = 0;
  while (from < picture.size()) {
    const std::size_t to = picture.find('\n', from);
    const std::size_t end = to == std::string::npos ? picture.size() : to;
    out.append(picture, from, end - from);
    out += "\033[K\n";
    from = end + 1;
  }
  out += "\033[J";
  writeAll(out);
}

std::vector<Key> LiveTerminal::keys() {
  // Everything the terminal holds, so that a burst of keys is read whole.
  std::string typed;
  char bytes[64];
  ssize_t n = 0;
  while ((n = ::read(STDIN_FILENO, bytes, sizeof bytes)) > 0) {
    typed.append(bytes, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof bytes) break;
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return reader_.read(typed, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

QuitSignals::QuitSignals() {
  quitSignal = 0;
  for (int s : kQuitSignals) std::signal(s, onQuitSignal);
}

QuitSignals::~QuitSignals() {
  for (int s : kQuitSignals) std::signal(s, SIG_DFL);
}

bool QuitSignals::raised() { return quitSignal != 0; }

int QuitSignals::caught() { return quitSignal; }

int endBySignal(int code) {
  const int signal = QuitSignals::caught();
  if (signal == 0) return code;
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  return 128 + signal;  // the signal is blocked: the exit code says the same
}

}  // namespace gf1play
