/*
 * Turns command words, timed scripts and raw terminal bytes into Command values and carries them
 * out on a player. Parsing and printing share one table of words and ranges. Bytes become Key
 * values first; a key then becomes a Command worked out from the player's present state, so a
 * toggle or a step is settled before applyCommand runs. applyCommand makes the changes to the
 * player and also stores the separation in ControlState, where the next separation key looks for
 * it.
 */
#include "gf1play/control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "player/engine/player_control.h"
#include "player/module_player.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

constexpr int kSpeedStep = 1;
constexpr int kBpmStep = 5;
// In nanoseconds this is 8.64e13, well inside 64 bits. The error text in parseScript spells the
// number out, so change both together.
constexpr double kMaxScriptSeconds = 86400;

// How a command is written and the range of its number; a command without a
// number has no range.
struct CommandSpec {
  CommandKind kind;
  // Compared exactly, so capitals are not accepted.
  std::string_view word;
  bool takesValue;
  // low and high are both allowed values.
  int low;
  int high;
};

// The ranges must fit the casts in applyCommand: speed and bpm go to 8 bits, separation to a
// signed byte. Channels count from 1 here and from 0 in the player.
constexpr CommandSpec kSpecs[] = {
    {CommandKind::Pause, "pause", false, 0, 0},
    {CommandKind::Next, "next", false, 0, 0},
    {CommandKind::Prev, "prev", false, 0, 0},
    {CommandKind::Restart, "restart", false, 0, 0},
    {CommandKind::Order, "order", true, 0, kOrders - 1},
    {CommandKind::Mute, "mute", true, 1, kChannels},
    {CommandKind::Unmute, "unmute", true, 1, kChannels},
    {CommandKind::Volume, "volume", true, 0, kMaxVolume},
    {CommandKind::Speed, "speed", true, 1, kMaxTempo},
    {CommandKind::Bpm, "bpm", true, 1, kMaxTempo},
    {CommandKind::Tempo, "tempo", false, 0, 0},
    {CommandKind::Separation, "separation", true, -128, 127},
};

// The search result is dereferenced untested, so a CommandKind needs a row in kSpecs before it is
// used.
const CommandSpec& specOf(CommandKind kind) {
  return *std::find_if(std::begin(kSpecs), std::end(kSpecs), [&](const CommandSpec& s) { return s.kind == kind; });
}

// Returns a view into the caller's text, which must outlive it; a text of blanks alone becomes
// empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string quoted(std::string_view s) {
  std::string out(1, '"');
  out += s;
  out += '"';
  return out;
}

// True when the number takes up the whole text. "12x" fails because reading stops before the end,
// though value then already holds 12; a number too large for T fails through ec. Callers must not
// use value after false.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && at == end;
}

// A decimal number as C writes one: digits with at most one point among or
// around them, then an optional exponent. No sign: times are not negative.
bool isDecimal(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  const auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (; isDigit(); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; isDigit(); ++i) ++digits;
  }
  // "5." and ".5" pass, a lone "." does not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent needs a digit: "1e3" passes, "1e" and "1e+" fail.
    if (!isDigit()) return false;
    while (isDigit()) ++i;
  }
  // Leftover characters refuse the text: "1.2.3" stops at its second point.
  return i == text.size();
}

// isDecimal runs first because strtod also takes forms that are not wanted here, such as "inf",
// "nan", hexadecimal and leading blanks.
std::optional<double> parseSeconds(std::string_view text) {
  if (!isDecimal(text)) return std::nullopt;
  // The checked text, closed by a zero; strtod reads it in the C locale's
  // notation, which the program never leaves.
  const std::string closed(text);
  const double value = std::strtod(closed.c_str(), nullptr);
  // "1e999" has the right form but overflows to infinity, and is refused here.
  if (!std::isfinite(value) || value > kMaxScriptSeconds) return std::nullopt;
  return value;
}

// Toggling keys: the same command word whichever way the state stands.
Command muteToggle(const zp::ModulePlayer& player, int channel) {
  // Key 3 asks about the player's channel 2. The Command keeps 3, since applyCommand does the
  // subtraction itself.
  const bool muted = zp::GetChannelMuted(player, static_cast<std::uint16_t>(channel - 1)) != 0;
  return {muted ? CommandKind::Unmute : CommandKind::Mute, channel};
}

// The result is a target value, not a difference: 3 with step -5 and low 1 gives -2, held to 1.
Command stepped(CommandKind kind, int now, int step, int low, int high) {
  return {kind, std::clamp(now + step, low, high)};
}

// Starts from the state and not from the player, so a separation set without updating the state
// would be missed.
Command nextSeparation(const ControlState& state) {
  const auto* at = std::find(std::begin(kSeparationCycle), std::end(kSeparationCycle), state.separation);
  // A separation from the command line that is not in the cycle starts it
  // from its first value; the last value goes round to the first.
  const auto* next = at == std::end(kSeparationCycle) ? std::begin(kSeparationCycle) : at + 1;
  if (next == std::end(kSeparationCycle)) next = std::begin(kSeparationCycle);
  return {CommandKind::Separation, *next};
}

}  // namespace

// Splits at the first blank: " order  12 " gives the word "order" and the rest "12". error is
// written on failure alone.
std::optional<Command> parseCommand(std::string_view text, std::string& error) {
  text = trim(text);
  const std::size_t space = text.find_first_of(" \t");
  const std::string_view word = text.substr(0, space);
  // The test for npos is needed, because substr throws when its start lies beyond the text.
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : trim(text.substr(space));
  const auto* spec =
      std::find_if(std::begin(kSpecs), std::end(kSpecs), [&](const CommandSpec& s) { return s.word == word; });
  if (spec == std::end(kSpecs)) {
    error = text.empty() ? std::string("an empty command") : std::string("unknown command ").append(quoted(word));
    return std::nullopt;
  }
  if (!spec->takesValue) {
    if (!rest.empty()) {
      error = quoted(word) + " takes no number";
      return std::nullopt;
    }
    return Command{spec->kind, 0};
  }
  int value = 0;
  // The range is looked at once the whole rest has parsed, so "order", "order 5x" and a number out
  // of range share one message.
  if (!parseWhole(rest, value) || value < spec->low || value > spec->high) {
    error = quoted(word) + " needs a whole number from " + std::to_string(spec->low) + " to " +
            std::to_string(spec->high);
    // With no number given there is nothing to quote, and the message ends at the range.
    if (!rest.empty()) error.append(", not ").append(quoted(rest));
    return std::nullopt;
  }
  return Command{spec->kind, value};
}

// parseCommand reads this form back to the same Command as long as the value is in range.
std::string commandText(const Command& c) {
  const CommandSpec& spec = specOf(c.kind);
  std::string text(spec.word);
  if (spec.takesValue) text.append(1, ' ').append(std::to_string(c.value));
  return text;
}

std::optional<std::vector<TimedCommand>> parseScript(std::string_view text, std::string& error) {
  std::vector<TimedCommand> script;
  std::size_t from = 0;
  // "<=" lets the empty item after a final comma, or in an empty text, come up and be refused for
  // its missing colon.
  while (from <= text.size()) {
    // Without a further comma find gives npos; min makes that the text's end, and from then passes
    // the size and ends the loop.
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view item = trim(text.substr(from, comma - from));
    from = comma + 1;
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) {
      error = quoted(item) + " is not TIME:COMMAND";
      return std::nullopt;
    }
    const auto seconds = parseSeconds(trim(item.substr(0, colon)));
    if (!seconds) {
      error = quoted(item) + ": the time must be seconds from 0 to 86400";
      return std::nullopt;
    }
    std::string why;
    const auto command = parseCommand(item.substr(colon + 1), why);
    if (!command) {
      error = quoted(item) + ": " + why;
      return std::nullopt;
    }
    // Rounded, since a decimal fraction is seldom exact in a double and cutting it off could lose
    // a nanosecond.
    script.push_back({static_cast<zv::Nanos>(std::llround(*seconds * 1e9)), *command});
  }
  // Stable, so commands of equal time keep their written order: "2:mute 1,1:next,2:pause" runs
  // next, mute 1, pause.
  std::stable_sort(script.begin(), script.end(),
                   [](const TimedCommand& a, const TimedCommand& b) { return a.at < b.at; });
  return script;
}

// These are the kinds that applyCommand carries out through SetPosition; keep the two in step.
bool movesPosition(const Command& c) {
  switch (c.kind) {
    case CommandKind::Next:
    case CommandKind::Prev:
    case CommandKind::Restart:
    case CommandKind::Order:
      return true;
    default:
      return false;
  }
}

// Does no range check of its own: c must hold a value within its row of kSpecs, as parseCommand
// ensures.
void applyCommand(zp::ModulePlayer& player, const Command& c, ControlState& state) {
  const auto value = static_cast<std::uint16_t>(c.value);
  switch (c.kind) {
    case CommandKind::Pause:
      zp::TogglePause(player);
      break;
    case CommandKind::Next:
      zp::SetPosition(player, static_cast<std::uint16_t>(zp::GetOrder(player) + 1));
      break;
    case CommandKind::Prev: {
      const std::uint16_t order = zp::GetOrder(player);
      // At order 0 it stays on 0; subtracting would give 0xFFFF, the value Restart passes.
      zp::SetPosition(player, order > 0 ? static_cast<std::uint16_t>(order - 1) : std::uint16_t{0});
      break;
    }
    case CommandKind::Restart:
      zp::SetPosition(player, 0xFFFF);
      break;
    case CommandKind::Order:
      zp::SetPosition(player, value);
      break;
    case CommandKind::Mute:
      zp::SetChannelMute(player, static_cast<std::uint16_t>(value - 1), 1);
      break;
    case CommandKind::Unmute:
      zp::SetChannelMute(player, static_cast<std::uint16_t>(value - 1), 0);
      break;
    case CommandKind::Volume:
      zp::SetMasterVolume(player, value);
      break;
    case CommandKind::Speed:
      zp::SetSpeed(player, static_cast<std::uint8_t>(value));
      break;
    case CommandKind::Bpm:
      zp::SetBpm(player, static_cast<std::uint8_t>(value));
      break;
    case CommandKind::Tempo:
      zp::RestoreTempo(player);
      break;
    case CommandKind::Separation:
      // Taken from c.value because value is unsigned and turns -1 into 65535.
      state.separation = static_cast<std::int8_t>(c.value);
      zp::SetSeparation(player, state.separation);
      break;
  }
}

namespace {

// Reads the keys from the start of the bytes. When `cutIsKey` is false, a
// sequence the bytes end inside is left unread; returns how many bytes were read.
std::size_t scanKeys(std::string_view bytes, bool cutIsKey, std::vector<Key>& keys) {
  // i stands on the first byte not yet dealt with, so returning it early leaves an unfinished
  // sequence for the next call.
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    if (ch != '\x1b') {
      keys.push_back({KeyName::Char, ch});
      continue;
    }
    // A final ESC may be the Escape key or the start of a sequence whose other bytes are still to
    // come.
    if (i + 1 == bytes.size() && !cutIsKey) return i;
    if (i + 1 == bytes.size() || bytes[i + 1] == '\x1b') {
      keys.push_back({KeyName::Escape, 0});
      // Takes the second ESC as well, so two in a row make one Escape.
      if (i + 1 < bytes.size()) ++i;
      continue;
    }
    // When cutIsKey is true this case falls through to the Alt branch and 'O' is read as a plain
    // key.
    if (bytes[i + 1] == 'O' && i + 2 == bytes.size() && !cutIsKey) return i;
    if (bytes[i + 1] == 'O' && i + 2 < bytes.size()) {
      // ESC O x: the application-mode cursor keys.
      const char x = bytes[i + 2];
      // Moves to the sequence's last byte, and the loop steps past it. A letter other than C, D or
      // H gives no key.
      i += 2;
      if (x == 'C') keys.push_back({KeyName::Right, 0});
      if (x == 'D') keys.push_back({KeyName::Left, 0});
      if (x == 'H') keys.push_back({KeyName::Home, 0});
      continue;
    }
    if (bytes[i + 1] != '[') {
      // Alt with a key: the key alone.
      continue;
    }
    // ESC [ parameters final: the parameters are digits and semicolons.
    std::size_t end = i + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    // No final byte yet: either the rest is dropped without a key, or the sequence is left from
    // its ESC on.
    if (end == bytes.size()) return cutIsKey ? bytes.size() : i;
    // ESC [ 1 ; 5 C has the parameters "1;5" and the final C. It counts as Right, as the arrows
    // ignore their parameters.
    const std::string_view params = bytes.substr(i + 2, end - i - 2);
    const char final = bytes[end];
    if (final == 'C') keys.push_back({KeyName::Right, 0});
    if (final == 'D') keys.push_back({KeyName::Left, 0});
    if (final == 'H' || (final == '~' && (params == "1" || params == "7"))) keys.push_back({KeyName::Home, 0});
    i = end;
  }
  return i;
}

}  // namespace

// Takes the bytes as complete, so a final ESC is the Escape key.
std::vector<Key> readKeys(std::string_view bytes) {
  std::vector<Key> keys;
  scanKeys(bytes, true, keys);
  return keys;
}

// Must also be called with empty bytes while no input comes: that is how a held ESC is given out
// as Escape after kSequenceWait.
std::vector<Key> KeyReader::read(std::string_view bytes, zv::Nanos now) {
  std::vector<Key> keys;
  if (bytes.empty()) {
    if (!held_.empty() && now - heldSince_ >= kSequenceWait) {
      scanKeys(held_, true, keys);
      held_.clear();
    }
    return keys;
  }
  held_.append(bytes);
  // New bytes restart the wait for everything held.
  heldSince_ = now;
  // If ESC [ arrives first, nothing is used and both bytes stay held; a C in the next call
  // completes them to Right.
  const std::size_t used = scanKeys(held_, false, keys);
  held_.erase(0, used);
  // No key the terminal sends is this long: such bytes are no sequence.
  if (held_.size() > kLongestSequence) {
    // An overlong ESC [ without a final byte is thrown away here, so it cannot swallow later keys.
    scanKeys(held_, true, keys);
    held_.clear();
  }
  return keys;
}

// \x03 is the byte a terminal sends for Ctrl-C when it does not turn it into a signal.
bool isQuitKey(const Key& k) {
  return k.name == KeyName::Escape || (k.name == KeyName::Char && (k.ch == 'q' || k.ch == 'Q' || k.ch == '\x03'));
}

// commandForKey gives nothing for these four characters, so a key cannot mean both a move and a
// command.
std::optional<RunMove> runMoveForKey(const Key& k) {
  if (k.name != KeyName::Char) return std::nullopt;
  switch (k.ch) {
    case ',':
      return RunMove::SeekBack;
    case '.':
      return RunMove::SeekForward;
    case 'P':
      return RunMove::PrevSong;
    case 'N':
      return RunMove::NextSong;
    default:
      return std::nullopt;
  }
}

// Changes nothing itself. Steps and toggles start from the player's present values, so apply one
// Command before translating the next key, or two presses of '+' give the same volume.
std::optional<Command> commandForKey(const Key& k, const zp::ModulePlayer& player, const ControlState& state) {
  switch (k.name) {
    case KeyName::Left:
      return Command{CommandKind::Prev, 0};
    case KeyName::Right:
      return Command{CommandKind::Next, 0};
    case KeyName::Home:
      return Command{CommandKind::Restart, 0};
    case KeyName::Escape:
      return std::nullopt;
    case KeyName::Char:
      break;
  }
  if (k.ch >= '1' && k.ch <= '9') return muteToggle(player, k.ch - '0');
  const int volume = zp::GetMasterVolume(player);
  const int speed = zp::GetSpeed(player);
  const int bpm = zp::GetBpm(player);
  switch (k.ch) {
    case '0':
      // The digits 1 to 9 are taken above, which leaves 0 for channel 10.
      return muteToggle(player, 10);
    case ' ':
      return Command{CommandKind::Pause, 0};
    case '+':
    case '=':  // + without Shift on most keyboards
      return stepped(CommandKind::Volume, volume, kVolumeStep, 0, kMaxVolume);
    case '-':
      return stepped(CommandKind::Volume, volume, -kVolumeStep, 0, kMaxVolume);
    case '[':
      return stepped(CommandKind::Speed, speed, -kSpeedStep, 1, kMaxTempo);
    case ']':
      return stepped(CommandKind::Speed, speed, kSpeedStep, 1, kMaxTempo);
    case '{':
      return stepped(CommandKind::Bpm, bpm, -kBpmStep, 1, kMaxTempo);
    case '}':
      return stepped(CommandKind::Bpm, bpm, kBpmStep, 1, kMaxTempo);
    case 'r':
    case 'R':
      return Command{CommandKind::Tempo, 0};
    case 's':
    case 'S':
      return nextSeparation(state);
    default:
      return std::nullopt;
  }
}

}  // namespace gf1play
