#pragma once
// What a run of a song is given: the mode (play, render, trace, info), how
// far to play, and the settings the player is started with. gf1play reads
// them from its command line; the page sets them itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gf1play/control.h"
#include "platform/host/wav_recorder.h"

namespace gf1play {

enum class Mode { Play, Render, Trace, Info };

// What the terminal shows while a song plays (--view, and a key switches).
enum class LiveViewKind { Channels, Pattern, Card };

// A song that never ends by itself stops here unless --seconds says otherwise.
constexpr double kDefaultCapSeconds = 20 * 60;
// How long --play-sample plays a looping sample unless --seconds says otherwise.
constexpr double kDefaultSampleSeconds = 2;

// --subsong all.
constexpr int kAllSubsongs = 0;

// --play-sample: one sample of the module on a voice of its own.
struct SampleNote {
  std::uint16_t instrument = 0;  // 0-based, as the player counts them
  std::uint16_t sample = 0;      // 0-based
  std::uint8_t semitone = 0;     // C = 0
  std::uint8_t octave = 4;
};

struct Options {
  Mode mode = Mode::Play;
  std::string file;
  std::string wavPath;  // --render: a file, or "-" for the standard output
  bool raw = false;     // --raw: --render's file is PCM without a header
  std::string stemsDir;  // --stems: a WAV file per channel there
  bool json = false;
  bool dma = true;
  std::uint32_t offset = 0;

  int loops = 1;                            // passes through the song in all
  double capSeconds = kDefaultCapSeconds;   // of playing time, from the start of the music
  zv::host::SoundRate rate = zv::host::SoundRate::Hz44100;
  std::uint8_t timerSource = 1;             // 0 the PC timer, 1 the card's timer 1
  std::int8_t volume = -1;                  // -1: chosen from the channel count
  std::int8_t separation = 36;
  bool secondsGiven = false;                // --seconds was on the command line

  std::vector<TimedCommand> script;         // --script, in time order
  std::string registerLogPath;              // --register-log
  std::optional<SampleNote> playSample;     // --play-sample with --note
  LiveViewKind view = LiveViewKind::Channels;  // --view

  // The player's switches; unset ones keep the player's own start values.
  std::optional<std::uint8_t> speedZeroEnds;
  std::optional<std::uint8_t> panEffects;
  bool speedOnlyF = false;
  bool amigaLimits = false;
  std::optional<std::uint16_t> startOrder;

  // A stem: the one channel (from 1) whose voice the card lets be heard, the
  // others playing on unheard.
  std::optional<std::uint16_t> soloChannel;
  // --trace of several files: a line naming the file before its rows.
  bool traceFileLine = false;
  // --subsong: one song of the order list (subsongs.h), counted from 1, or
  // kAllSubsongs for each in turn.
  std::optional<int> subsong;
  // --seek: where in the song the run starts, from the start of the music.
  zv::Nanos seek = 0;
};

}  // namespace gf1play
