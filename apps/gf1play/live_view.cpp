#include "live_view.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace gf1play {
namespace {

namespace zp = zv::player;

constexpr int kMeterWidth = 32;  // two level steps per character
constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

volatile std::sig_atomic_t quitSignal = 0;

void onQuitSignal(int) { quitSignal = 1; }

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

void writeAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string clockText(double seconds) {
  const long whole = static_cast<long>(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

PlayerView takeView(zv::Machine& machine, const zp::ModulePlayer& player, const std::string& songName,
                    double elapsedSeconds) {
  PlayerView v;
  v.songName = songName;
  v.elapsedSeconds = elapsedSeconds;
  zv::InterruptsOff off(machine);
  const zp::PlayerState& s = player.state;
  v.order = s.currentOrder;
  v.songLength = player.song.songLength;
  v.pattern = s.currentOrder < player.song.orderList.size() ? player.song.orderList[s.currentOrder] : 0;
  v.row = s.currentRow;
  v.speed = s.speed;
  v.bpm = s.bpm;
  const std::size_t count = std::min<std::size_t>(player.song.channelCount, player.channels.size());
  for (std::size_t k = 0; k < count; ++k) {
    const zp::ChannelState& c = player.channels[k];
    v.channels.push_back({c.instrument != 0xFF, c.noteSemitone, c.noteOctave, c.instrument, c.volume, c.level});
  }
  return v;
}

std::string noteText(const ChannelView& c) {
  if (!c.hasInstrument || c.semitone >= 12 || c.octave > 9) return "---";
  return std::string(kNoteNames[c.semitone]) + static_cast<char>('0' + c.octave);
}

std::string drawView(const PlayerView& v) {
  char line[160];
  std::string out = "gf1play  " + v.songName + "\n";
  std::snprintf(line, sizeof line, "order %3u/%-3u  pattern %3u  row %3u  speed %2u  BPM %3u  %s\n", v.order,
                v.songLength, v.pattern, v.row, v.speed, v.bpm, clockText(v.elapsedSeconds).c_str());
  out += line;
  out += "\n";
  for (std::size_t k = 0; k < v.channels.size(); ++k) {
    const ChannelView& c = v.channels[k];
    const int bars = std::min<int>(c.level, 64) * kMeterWidth / 64;
    std::string meter(static_cast<std::size_t>(bars), '#');
    meter.resize(kMeterWidth, ' ');
    char instrument[8] = " --";
    if (c.hasInstrument) std::snprintf(instrument, sizeof instrument, "%3u", c.instrument + 1u);
    std::snprintf(line, sizeof line, "%2zu  %s  %s  %2u  |%s|\n", k + 1, noteText(c).c_str(), instrument,
                  std::min<unsigned>(c.volume, 99), meter.c_str());
    out += line;
  }
  out += "\nq or Escape quits\n";
  return out;
}

bool keysAskToQuit(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    if (ch == 'q' || ch == 'Q' || ch == '\x03') return true;
    if (ch != '\x1b') continue;
    if (i + 1 == bytes.size()) return true;
    // ESC [ ... or ESC O x: a key's sequence, up to its final byte.
    if (bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    } else if (bytes[i + 1] == 'O') {
      i += 2;
    } else if (bytes[i + 1] == '\x1b') {
      return true;
    }
  }
  return false;
}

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

bool LiveTerminal::quitRequested() {
  char bytes[64];
  const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
  return n > 0 && keysAskToQuit(std::string_view(bytes, static_cast<std::size_t>(n)));
}

QuitSignals::QuitSignals() {
  quitSignal = 0;
  for (int s : kQuitSignals) std::signal(s, onQuitSignal);
}

QuitSignals::~QuitSignals() {
  for (int s : kQuitSignals) std::signal(s, SIG_DFL);
}

bool QuitSignals::raised() { return quitSignal != 0; }

}  // namespace gf1play
