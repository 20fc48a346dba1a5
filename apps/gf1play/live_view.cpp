#include "live_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace gf1play {
namespace {

volatile std::sig_atomic_t quitSignal = 0;
volatile std::sig_atomic_t resizeSignal = 0;

void onQuitSignal(int signal) { quitSignal = signal; }
void onResize(int) { resizeSignal = 1; }

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that end the program without unwinding: the terminal is given
// back in the handler, then the signal goes on as before.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::size_t kFaults = sizeof kFaultSignals / sizeof kFaultSignals[0];

constexpr std::string_view kEnterScreen = "\033[?1049h\033[?25l\033[H\033[2J";
constexpr std::string_view kLeaveScreen = "\033[0m\033[?25h\033[?1049l";

// What the handlers need to give the terminal back, set while a
// LiveTerminal holds it.
termios savedTerminal{};
volatile std::sig_atomic_t rawTaken = 0;
volatile std::sig_atomic_t screenTaken = 0;
struct sigaction previousFault[kFaults];
struct sigaction previousResize;

void writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Only calls that a signal handler may make.
void giveTerminalBack() {
  if (screenTaken) writeAll(kLeaveScreen);
  if (rawTaken) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  screenTaken = 0;
  rawTaken = 0;
}

void onFault(int sig, siginfo_t* info, void*) {
  giveTerminalBack();
  for (std::size_t k = 0; k < kFaults; ++k) {
    if (kFaultSignals[k] == sig) sigaction(sig, &previousFault[k], nullptr);
  }
  // A signal sent (kill, raise, abort) is sent again to the action it had; a
  // fault of the program comes back by itself when the handler returns.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

TerminalSize querySize() {
  TerminalSize s;
  winsize w{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
    s.columns = w.ws_col;
    s.lines = w.ws_row;
    return s;
  }
  auto fromEnv = [](const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 && n < 10000 ? static_cast<unsigned>(n) : fallback;
  };
  s.columns = fromEnv("COLUMNS", s.columns);
  s.lines = fromEnv("LINES", s.lines);
  return s;
}

// The SGR attributes of a style.
std::string_view attributes(std::uint8_t style) {
  constexpr std::string_view kPlain[] = {
      "\033[0m",    "\033[0;1m",  "\033[0;2m",  "\033[0;36m", "\033[0;33m",   "\033[0;32m",
      "\033[0;35m", "\033[0;32m", "\033[0;31m", "\033[0;34m", "\033[0;36m",   "\033[0;1;33m",
  };
  constexpr std::string_view kCursor[] = {
      "\033[0;7m",    "\033[0;1;7m",  "\033[0;2;7m",  "\033[0;36;7m", "\033[0;33;7m",   "\033[0;32;7m",
      "\033[0;35;7m", "\033[0;32;7m", "\033[0;31;7m", "\033[0;34;7m", "\033[0;36;7m",   "\033[0;1;33;7m",
  };
  const std::size_t k = style & ~kCursorRow;
  if (k >= std::size(kPlain)) return kPlain[0];
  return style & kCursorRow ? kCursor[k] : kPlain[k];
}

PictureLine clipped(const PictureLine& line, std::size_t columns) {
  PictureLine l = line;
  if (l.text.size() > columns) l.text.resize(columns);
  l.styles.resize(l.text.size(), 0);
  return l;
}

}  // namespace

LiveTerminal::LiveTerminal() {
  const char* term = std::getenv("TERM");
  dumb_ = term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
  const char* noColour = std::getenv("NO_COLOR");
  colour_ = !dumb_ && (noColour == nullptr || *noColour == '\0');
  size_ = querySize();
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios raw = saved;
    // Ctrl-C arrives as a key, so the run ends through the same path as q.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    savedTerminal = saved;
    rawTaken = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  struct sigaction fault {};
  fault.sa_sigaction = onFault;
  fault.sa_flags = SA_SIGINFO;
  sigemptyset(&fault.sa_mask);
  for (std::size_t k = 0; k < kFaults; ++k) sigaction(kFaultSignals[k], &fault, &previousFault[k]);
  struct sigaction resize {};
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &previousResize);
  resizeSignal = 0;
  if (!dumb_) {
    screenTaken = 1;
    writeAll(kEnterScreen);
  }
}

LiveTerminal::~LiveTerminal() {
  sigaction(SIGWINCH, &previousResize, nullptr);
  for (std::size_t k = 0; k < kFaults; ++k) sigaction(kFaultSignals[k], &previousFault[k], nullptr);
  giveTerminalBack();
}

bool LiveTerminal::takeResize() {
  if (!resizeSignal) return false;
  resizeSignal = 0;
  size_ = querySize();
  // Whatever the terminal did with the old picture, the next one starts clean.
  shown_.clear();
  if (!dumb_) writeAll("\033[0m\033[H\033[2J");
  return true;
}

void LiveTerminal::show(const TextPicture& picture, zv::Nanos now) {
  takeResize();
  if (dumb_) {
    print(picture, now);
  } else {
    redraw(picture);
  }
}

void LiveTerminal::redraw(const TextPicture& picture) {
  const std::size_t lines = size_.lines;
  std::vector<PictureLine> next;
  for (std::size_t i = 0; i < std::min(lines, picture.lines.size()); ++i) {
    // The last line stops a column short: a character in the screen's last
    // cell would scroll some terminals.
    next.push_back(clipped(picture.lines[i], i + 1 == lines ? size_.columns - 1 : size_.columns));
  }
  const PictureLine blank;
  std::string out;
  for (std::size_t i = 0; i < std::min(lines, std::max(next.size(), shown_.size())); ++i) {
    const PictureLine& was = i < shown_.size() ? shown_[i] : blank;
    const PictureLine& now = i < next.size() ? next[i] : blank;
    // A line that changed is written whole: its text stays readable in the
    // stream a terminal gets, and the cost is a line's bytes.
    if (was == now) continue;
    out += "\033[" + std::to_string(i + 1) + "H";
    int current = -1;
    for (std::size_t c = 0; c < now.text.size(); ++c) {
      const auto style = static_cast<std::uint8_t>(now.styles[c]);
      if (colour_ && style != current) {
        out += attributes(style);
        current = style;
      }
      out += now.text[c];
    }
    if (now.text.size() < was.text.size()) {
      if (colour_ && current > 0) out += attributes(0);
      out += "\033[K";
    }
  }
  if (colour_ && !out.empty()) out += attributes(0);
  shown_ = std::move(next);
  writeAll(out);
}

void LiveTerminal::print(const TextPicture& picture, zv::Nanos now) {
  // Plain lines: a picture when it has changed, at most one a second.
  constexpr zv::Nanos kEvery = 1'000'000'000;
  std::string text;
  for (const PictureLine& l : picture.lines) {
    text.append(l.text, 0, std::min<std::size_t>(l.text.size(), size_.columns));
    text += '\n';
  }
  if (text == printed_ || (!printed_.empty() && now - printedAt_ < kEvery)) return;
  printed_ = text;
  printedAt_ = now;
  writeAll(text + "\n");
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
