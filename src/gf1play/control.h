#pragma once
// The commands a listener gives the running song, one set for the keys of the
// live view and for --script: each command is one call (or two) of the
// player's control entry points. Channels are counted from 1 as on the keys
// and in trackers, orders from 0 as the trace shows them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace zv::player {
struct ModulePlayer;
}

namespace gf1play {

enum class CommandKind {
  Pause,       // toggles
  Next,        // the next order
  Prev,        // the order before the one playing (order 0 stays)
  Restart,     // the order playing, from its row 0
  Order,       // order value
  Mute,        // channel value (from 1)
  Unmute,      // channel value (from 1)
  Volume,      // master volume 0..64
  Speed,       // ticks per row 1..255
  Bpm,         // 1..255
  Tempo,       // the song's own speed and BPM again
  Separation,  // -128..127
};

struct Command {
  CommandKind kind = CommandKind::Pause;
  int value = 0;
  bool operator==(const Command&) const = default;
};

// The bounds of the commands' numbers. Channels: the player's 32 records.
// Orders: the order list's 256 entries (the player ignores an order past the
// song's length). Speed 0 and BPM 0 would stop the song for good, which
// "tempo" or another value undoes more plainly than a frozen run.
constexpr int kChannels = 32;
constexpr int kOrders = 256;
constexpr int kMaxVolume = 64;
constexpr int kVolumeStep = 4;
constexpr int kMaxTempo = 255;

// "pause", "order 3", "volume 40", ... Returns the reason when the text is
// no command.
std::optional<Command> parseCommand(std::string_view text, std::string& error);
// The command as parseCommand reads it.
std::string commandText(const Command& c);

struct TimedCommand {
  zv::Nanos at = 0;  // from the start of playback
  Command command;
};

// "T:COMMAND,T:COMMAND,..." with T in seconds (a decimal number from 0 to
// 86400). Returns the commands in time order (those at one time in their
// order in the text), or the reason the script is refused.
std::optional<std::vector<TimedCommand>> parseScript(std::string_view text, std::string& error);

// What the listener has set beyond what the player's getters tell: the
// separation (the player keeps only the pans made from it).
struct ControlState {
  std::int8_t separation = 36;
};

// Whether the command moves the song's position.
bool movesPosition(const Command& c);

// Gives the command to the player. Runs in the foreground while the
// interrupt plays.
void applyCommand(zv::player::ModulePlayer& player, const Command& c, ControlState& state);

// One key of the live view: a plain character, or one of the keys that send
// a sequence.
enum class KeyName : std::uint8_t { Char, Left, Right, Home, Escape };
struct Key {
  KeyName name = KeyName::Char;
  char ch = 0;
  bool operator==(const Key&) const = default;
};

// The keys in typed bytes: ESC [ ... and ESC O x sequences as the keys they
// name (unknown ones dropped), a lone Escape (or ESC ESC) as Escape. The
// bytes are all there are: a sequence cut at their end counts as typed.
std::vector<Key> readKeys(std::string_view bytes);

// The keys in bytes that arrive in pieces, as a terminal's reads give them:
// a sequence one read ends inside waits for the next. Held bytes that no
// more bytes follow for kSequenceWait are read as typed, so an Escape on its
// own is Escape once that time has passed.
class KeyReader {
 public:
  // A terminal sends a sequence in one write; its pieces come this close.
  static constexpr zv::Nanos kSequenceWait = 50'000'000;
  static constexpr std::size_t kLongestSequence = 32;

  // The keys complete with these bytes (none: the time has moved on). `now`
  // on any clock that does not go back.
  std::vector<Key> read(std::string_view bytes, zv::Nanos now);

 private:
  std::string held_;
  zv::Nanos heldSince_ = 0;
};

// Whether the key ends the run: q, Escape or Ctrl-C.
bool isQuitKey(const Key& k);

// The keys that move the listener through the run rather than give the
// player a command: , and . seek back and forward by kSeekStep, p and n
// the previous and next song of the order list (subsongs.h).
enum class RunMove { SeekBack, SeekForward, PrevSong, NextSong };
constexpr zv::Nanos kSeekStep = 10 * zv::kNanosPerSecond;
std::optional<RunMove> runMoveForKey(const Key& k);

// The separations the s key steps through.
constexpr std::int8_t kSeparationCycle[] = {36, 64, 127, 0};

// The command a key gives, from the player's state now: space pause, left and
// right the previous and next order, Home the order again from its start,
// + and - master volume by 4, [ and ] speed, { and } BPM, r the song's tempo,
// 1..9 and 0 mute or unmute channels 1..10, s the next separation.
std::optional<Command> commandForKey(const Key& k, const zv::player::ModulePlayer& player,
                                     const ControlState& state);

}  // namespace gf1play
