/*
 * Turns the command line into the Options of one run and the ListOptions of the file list, or into
 * an exit code when there is nothing to run. CLI11 does the parse and writes into fields and local
 * variables bound to each option, while validators built from the small check functions supply the
 * messages for bad text. What CLI11 cannot hold in its final form stays in a local variable as
 * text or a wider number, and is converted once the parse has succeeded. The converting code
 * dereferences parser results without a test, so an option's check and its conversion must go on
 * using the same parser. Rules between options are declared with needs and excludes where those
 * can express them; the others are tested by hand after the parse.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <string_view>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/host/sound_file.h"
#include "platform/host/wav_image.h"

namespace gf1play {
namespace {

constexpr const char* kDescription =
    "gf1play: the GF1 wavetable module player on an emulated PC.\n"
    "Loads a module (XM, S3M, MOD) into the card's memory as the demo does, with\n"
    "the card at the port, DMA channel and IRQ that the ULTRASND variable names\n"
    "(220,1,1,5,7 when it is not set), and plays it: through the sound device\n"
    "with a live view, into a sound file (--render, --stems), or as a row trace\n"
    "(--trace).\n"
    "Several files, and M3U or M3U8 playlists (.m3u, .m3u8; their entries\n"
    "relative to the list), are played, rendered or traced in turn. A file that\n"
    "fails to load is reported with its reason and skipped, and the exit code\n"
    "is 1 then. For several files --render DIR/ writes DIR/NAME.wav for each\n"
    "module file NAME.EXT, and a pattern such as out/%n.flac puts NAME in place\n"
    "of %n; --trace writes a line file,PATH before each file's rows.\n"
    "A song ends as players find it: at the wrap after the order list's last\n"
    "entry, at the first jump back to a row already played (pattern loops\n"
    "aside), or at a speed-0 stop; pattern loops that keep starting each other\n"
    "again end where the song comes back to the same place with every loop as\n"
    "it was. A jump made by a key or --script starts the search afresh.\n"
    "Each output file comes into place only when complete, and none may be an\n"
    "input or another output of the run, through links or not (exit code 2).\n"
    "\n"
    "Keys while playing: space pause, left/right the previous/next order, Home\n"
    "the current order from its start, + and - master volume, [ and ] speed,\n"
    "{ and } BPM, r the song's own tempo again, 1..9 and 0 mute or unmute\n"
    "channels 1..10, s the next stereo separation (36, 64, 127, 0), , and . seek\n"
    "10 s back and forward, v or Tab the next view (channels, pattern, card),\n"
    "< and > the pattern view's channels when the terminal is too narrow for\n"
    "all, n and p the next and the previous file, N and P the next and previous\n"
    "song of the order list (--subsong), q, Escape or Ctrl-C quits.\n"
    "\n"
    "--script commands (orders counted from 0, channels from 1): pause (toggles),\n"
    "next, prev, restart, order N, mute N, unmute N, volume 0..64, speed 1..255,\n"
    "bpm 1..255, tempo (the song's own again), separation -128..127.";

// --script: the message CLI11 shows after the option's name.
std::string checkScript(const std::string& text) {
  // CLI11 takes an empty string as valid and any other as the message. The parsed script is
  // dropped here; parseOptions parses the same text again to keep it.
  std::string error;
  return parseScript(text, error) ? std::string() : error;
}

std::string checkNote(const std::string& text) {
  return parseNote(text) ? std::string() : "must be a note from C-0 to B-9, such as C-4 or F#3";
}

std::string checkSampleChoice(const std::string& text) {
  return parseSampleChoice(text) ? std::string() : "must be INSTRUMENT or INSTRUMENT:SAMPLE, counted from 1";
}

// Three states come out of one string: an empty text is an option that was not given and gives no
// value, so the reader of Options can tell that apart from an explicit off. The oneOf check has
// let only on and off through, so whatever is not on counts as off.
std::optional<std::uint8_t> onOff(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return static_cast<std::uint8_t>(text == "on" ? 1 : 0);
}

// Checks of --volume and --rate: the message CLI11 shows after the option's name.
std::string checkVolume(const std::string& text) {
  return parseVolume(text) ? std::string() : "must be auto or a whole number from -16 to 50";
}

// The rate parsed here serves only the verdict; parseOptions fills o.rate with the same call
// later.
std::string checkRate(const std::string& text) {
  zv::host::SoundRate rate;
  return zv::host::parseSoundRate(text, rate) ? std::string() : "must be native, 44100 or 48000";
}

// The whole text must be the number: "12x" stops from_chars at the x, so at is not end and the
// text is refused. Leading spaces, a plus sign and values too large for T fail as well, and so
// does a minus sign when T is unsigned. On failure value keeps what the caller put there.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && at == end;
}

std::string checkSubsong(const std::string& text) {
  int value = 0;
  // The upper bound is the number of orders because each further song starts at an order that no
  // earlier one played, so a list cannot hold more songs than orders.
  if (text == "all" || (parseWhole(std::string_view(text), value) && value >= 1 && value <= kOrders)) return {};
  return "must be all or a whole number from 1 to " + std::to_string(kOrders);
}

// Checks that name what was given wrong and add nothing to the option's
// line in the help (the option's own text names its range). CLI11's range
// check calls a word that is no number "not in range".
CLI::Validator wholeFrom(long low, long high) {
  // The limits are captured by value because the lambda runs during the parse, long after this
  // function has returned. The empty second argument is the description that would otherwise
  // appear in the help.
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        long value = 0;
        if (!parseWhole(std::string_view(text), value)) return "\"" + text + "\" is not a whole number";
        if (value < low || value > high)
          return text + " is not from " + std::to_string(low) + " to " + std::to_string(high);
        return {};
      },
      "");
}

// The range comes in as text as well as numbers because std::to_string would print 0.001 as
// 0.001000 and 86400 as 86400.000000. The text must be kept in step with low and high by hand.
CLI::Validator numberFrom(double low, double high, const char* range) {
  return CLI::Validator(
      [low, high, range](std::string& text) -> std::string {
        double value = 0;
        const char* end = text.data() + text.size();
        auto [at, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc() || at != end) return "\"" + text + "\" is not a number";
        // Written as a negated "inside" test on purpose: from_chars accepts "nan", and every
        // comparison with NaN is false, so a test for value < low or value > high would let it
        // pass.
        if (!(value >= low && value <= high)) return text + " is not from " + range;
        return {};
      },
      "");
}

// IsMember is given no filter, so the match is exact and "On" is refused. The comparisons with
// "on", "card" and the view names after the parse rely on that.
CLI::Validator oneOf(std::vector<std::string> words) {
  return CLI::IsMember(std::move(words)).description("");
}

// A WAV file's sizes are 32 bits: a render that --seconds lets pass them is
// refused before it starts. The card's own rate is at most 44,100 Hz (the
// fewest voices it runs, 14); a second is kept spare for the resampler's
// tail and the start of the music.
std::string wavTooLong(double capSeconds, zv::host::SoundRate rate) {
  const int fileRate = zv::host::wavFileRate(rate, zv::Gf1::kMasterRate * 1000 / 14);
  // Whole seconds that fit, less the spare one. With 4-byte frames, 4 GiB is about 1,073.7 million
  // frames: at 44100 Hz that is 24347 whole seconds, so 24346 are allowed; at 48000 Hz it is
  // 22369, so 22368. The help of --render quotes both results and must change with this formula.
  const std::int64_t maxSeconds = zv::host::kMaxWavDataBytes / zv::host::kWavFrameBytes / fileRate - 1;
  if (capSeconds <= static_cast<double>(maxSeconds)) return {};
  char text[160];
  std::snprintf(text, sizeof text, "--seconds %g is too long for --render: a WAV file at %d Hz holds at most %lld s (4 GiB)",
                capSeconds, fileRate, static_cast<long long>(maxSeconds));
  return text;
}

}  // namespace

std::optional<SampleNote> parseNote(const std::string& text) {
  // Counted in semitones above C, where an octave begins, although the table is indexed from the
  // letter A; hence A is 9 and C is 0.
  constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (text.size() < 2 || text.size() > 3) return std::nullopt;
  // Clearing bit 20h turns a lower-case letter into its capital ('c', 63h, becomes 'C', 43h). Only
  // a to g in either case land in the range tested next.
  const char letter = static_cast<char>(text[0] & ~0x20);
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int semitone = kLetterSemitone[letter - 'A'];
  // A text of two characters has no mark and is read as a natural, so "C4" means the same as
  // "C-4". Flats have no spelling here.
  const char mark = text.size() == 3 ? text[1] : '-';
  if (mark == '#') {
    // E# and B# name no key of their own.
    if (letter == 'E' || letter == 'B') return std::nullopt;
    // F#3 starts from 5 for F and becomes 6. As B# is refused above, the result stays within 0 to
    // 11 and never spills into the next octave.
    ++semitone;
  } else if (mark != '-') {
    return std::nullopt;
  }
  const char octave = text.back();
  if (octave < '0' || octave > '9') return std::nullopt;
  // Only the pitch is set; instrument and sample keep their defaults, and parseOptions copies just
  // the two pitch fields out of this result.
  SampleNote n;
  n.semitone = static_cast<std::uint8_t>(semitone);
  n.octave = static_cast<std::uint8_t>(octave - '0');
  return n;
}

// "3:2" gives instrument 2 and sample 1 counted from 0, and "3" alone gives instrument 2 and
// sample 0. Without a colon, find returns npos and substr(0, npos) is the whole text. "3:" is
// refused because the part after the colon is empty, and "1:2:3" because "2:3" is not one number.
std::optional<SampleNote> parseSampleChoice(const std::string& text) {
  const std::size_t colon = text.find(':');
  const std::string_view all(text);
  unsigned instrument = 0;
  unsigned sample = 1;
  if (!parseWhole(all.substr(0, colon), instrument)) return std::nullopt;
  if (colon != std::string::npos && !parseWhole(all.substr(colon + 1), sample)) return std::nullopt;
  // The player's indexes are 16-bit; an instrument holds at most 255 samples.
  if (instrument < 1 || instrument > 0xFFFF || sample < 1 || sample > 0xFF) return std::nullopt;
  // The range check has to come before these subtractions: a 0 would wrap round to the highest
  // index, and a larger number would be cut to 16 bits.
  SampleNote n;
  n.instrument = static_cast<std::uint16_t>(instrument - 1);
  n.sample = static_cast<std::uint16_t>(sample - 1);
  return n;
}

// The result has no separate state for auto, which is handed on as -1. Numbers are read as int and
// narrowed only after the range check, so 300 is refused instead of wrapping into the 8-bit range.
std::optional<std::int8_t> parseVolume(const std::string& text) {
  if (text == "auto") return std::int8_t{-1};
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end || value < -16 || value > 50) return std::nullopt;
  return static_cast<std::int8_t>(value);
}

// An empty result tells main to go on to runFiles; a value is the exit code main returns at once.
// In that case o and list may be partly filled and are not to be used.
std::optional<int> parseOptions(int argc, char** argv, Options& o, ListOptions& list) {
  CLI::App app{kDescription};
  // Defaults apply only to options added after this call, so it must stay first. With TakeLast a
  // repeated option is no error: "--rate 44100 --rate 48000" gives 48000.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("FILE", list.inputs, "the module files, or M3U playlists of them, played in turn")->required();

  auto* render =
      app.add_option("--render", list.renderTarget,
                     "render the songs in virtual time into 16-bit stereo sound files, by the name's extension: "
                     ".flac FLAC, .ogg or .oga Ogg Vorbis (both tagged with the song's title), any other WAV. "
                     "OUT names the file of one module; with several, OUT is a directory (DIR/ gives DIR/NAME.wav "
                     "for the module file NAME.EXT) or a pattern whose %n stands for NAME (%% for %). - writes "
                     "WAV to the standard output (one module). Each file comes into place when complete (a "
                     "failed render leaves OUT as it was); SIGINT or SIGTERM stop the render with the music made "
                     "so far in the file, and the program then ends by that signal. A WAV file holds at most "
                     "4 GiB: a --seconds that could pass it (over 24346 at 44100 Hz, 22368 at 48000 Hz) is "
                     "refused before the render starts")
          ->type_name("OUT");
  bool raw = false;
  auto* rawFlag = app.add_flag("--raw", raw,
                               "with --render: write the frames alone, 16-bit little-endian stereo PCM without a "
                               "header, for a pipe into another program (--render - --raw); DIR/ gives NAME.raw");
  rawFlag->needs(render);
  auto* stems = app.add_option("--stems", o.stemsDir,
                               "render one WAV file per channel of each song into DIR (made when missing): "
                               "DIR/NAME-NN.wav for channel NN (from 01), the channel's voice alone as the card "
                               "plays it, the card's other voices unheard. The stems add up to the mix where the "
                               "card's sum does not clip: exactly at the card's own rate (44100 Hz up to 14 "
                               "channels), within 1/2 a stem resampled; the card's voices that no channel drives "
                               "stay out of every stem")
                    ->type_name("DIR");
  app.add_flag("--shuffle", list.shuffle, "play the files in a random order");
  auto* repeat = app.add_flag("--repeat", list.repeat, "play the files again from the first when the last ends");
  bool trace = false;
  bool info = false;
  auto* traceFlag = app.add_flag("--trace", trace,
                                 "print the song's rows as CSV: time_s,order,pattern,row,speed,bpm at every row "
                                 "tick (machine time), then end,TIME: the song's end, or the --seconds cap");
  auto* infoFlag = app.add_flag("--info", info,
                                "report the song, its instruments and samples, and the songs its order list "
                                "holds (each played silently to find its length)");
  // In CLI11 an exclusion works in both directions, so each pair is stated once. --render and
  // --stems do not exclude each other: one command may ask for the mix and the stems.
  render->excludes(traceFlag)->excludes(infoFlag);
  stems->excludes(traceFlag)->excludes(infoFlag);
  // runFiles hands repeat to playList alone, so the flag is refused with the modes that go through
  // the list just once.
  repeat->excludes(render)->excludes(stems)->excludes(traceFlag)->excludes(infoFlag);
  traceFlag->excludes(infoFlag);

  app.add_option("--loops", o.loops, "play the song this many times through, 1 to 1000, before it ends (default 1)")
      ->check(wholeFrom(1, 1000))
      ->type_name("N");
  app.add_option("--seconds", o.capSeconds,
                 "stop after N seconds of music (0.001 to 86400) at the latest, even if the song goes on; the "
                 "song's end comes first when it is sooner (default 1200: 20 minutes, for songs that never end)")
      ->check(numberFrom(0.001, 86400.0, "0.001 to 86400"))
      ->type_name("N");
  // The word options from here on are bound to local strings whose starting values are the
  // defaults. CLI11 writes into them during the parse, so they must outlive app.parse, and each
  // must start with a text its own parser or word list accepts.
  std::string rate = "44100";
  app.add_option("--rate", rate, "sample rate of --render's and --stems' files: the card's own rate, or resampled (default 44100)")
      ->check(checkRate)
      ->type_name("native|44100|48000");
  std::string timer = "card";
  app.add_option("--timer", timer, "the player's interrupt: the PC timer (1000 per second) or the card's timer 1 "
                                   "(1250 per second, the default, as the demo)")
      ->check(oneOf({"pc", "card"}))
      ->type_name("pc|card");
  std::string volume = "auto";
  app.add_option("--volume", volume, "output level: auto (by the channel count, the default) or -16..50, "
                                     "where 48 is the card's full scale and -16 silence")
      ->check(checkVolume)
      ->type_name("auto|-16..50");
  // Held as int until the parse is over; the check's range is exactly that of the 8-bit field it
  // is narrowed to.
  int separation = 36;
  app.add_option("--separation", separation, "stereo width of the channels' start panning (default 36, as the demo)")
      ->check(wholeFrom(-128, 127))
      ->type_name("-128..127");

  app.add_flag("--json", o.json, "with --info: write one JSON object for tools");
  std::string dma = "on";
  app.add_option("--dma", dma, "upload the samples by DMA (on, the default) or by port writes (off)")
      ->check(oneOf({"on", "off"}))
      ->type_name("on|off");
  app.add_option("--offset", o.offset, "the module starts at this byte offset of the file")->type_name("BYTES");

  std::string script;
  auto* scriptOption =
      app.add_option("--script", script,
                     "give the song commands at machine-clock times, in seconds from the start of playback, "
                     "as the keys do (the commands are listed above), e.g. \"1:pause,2:pause,3.5:order 2\"")
          ->check(checkScript)
          ->type_name("T:COMMAND,...");
  auto* registerLog =
      app.add_option("--register-log", o.registerLogPath,
                     "with --render or --trace of one module: write every port access to the card as CSV: "
                     "time_s,port,register,value,direction (the register selected at the time, for the data "
                     "ports; in or out)")
          ->type_name("FILE.csv");
  std::string sampleChoice;
  auto* playSample =
      app.add_option("--play-sample", sampleChoice,
                     "play one sample of the module instead of the song, on a card voice outside the song's "
                     "channels; instruments and samples are counted from 1 as trackers show them (the sample "
                     "is 1 when not given). A sample without a loop plays to its end, a looping one for "
                     "--seconds (default 2). With --render into the WAV file, else through the sound device")
          ->check(checkSampleChoice)
          ->type_name("INSTRUMENT[:SAMPLE]");
  std::string note = "C-4";
  auto* noteOption = app.add_option("--note", note, "with --play-sample: the note it plays (default C-4)")
                         ->check(checkNote)
                         ->type_name("NOTE");
  // --note has a default, so its text alone would not show that it was given without a sample to
  // play; CLI11 goes by the option's presence.
  noteOption->needs(playSample);
  // --render is left out of this list on purpose: a sample can be written into a file as well as
  // played.
  playSample->excludes(traceFlag)->excludes(infoFlag)->excludes(scriptOption)->excludes(stems);

  // Starts empty, unlike the other word options, so that onOff can report "not given". The same
  // holds for --pan-effects below.
  std::string speedZeroEnds;
  app.add_option("--speed-zero-ends", speedZeroEnds, "whether a speed of 0 ends the song (default on)")
      ->check(oneOf({"on", "off"}))
      ->type_name("on|off");
  std::string panEffects;
  app.add_option("--pan-effects", panEffects, "whether the panning effects act (default on)")
      ->check(oneOf({"on", "off"}))
      ->type_name("on|off");
  app.add_flag("--speed-only-f", o.speedOnlyF,
               "the load reads every Fxx effect as a speed, never as a BPM");
  app.add_flag("--amiga-limits", o.amigaLimits,
               "keep the periods within the Amiga's range (453..3424) instead of the song's limits");
  std::string view = "channels";
  auto* viewOption =
      app.add_option("--view", view,
                     "what the terminal shows while the song plays: a line per channel (the default), the "
                     "pattern's rows around the one playing, or the card's voices and memory; in colour unless "
                     "NO_COLOR is set, plain lines on a dumb terminal")
          ->check(oneOf({"channels", "pattern", "card"}))
          ->type_name("channels|pattern|card");
  int startOrder = -1;
  auto* startOrderOption = app.add_option("--start-order", startOrder, "start the song at this order, 0 to 255")
                               ->check(wholeFrom(0, kOrders - 1))
                               ->type_name("N");
  app.set_version_flag("--version", "gf1play (zorvelpantik) " ZV_VERSION ", libgf1play " GF1PLAY_LIBRARY_VERSION,
                       "print the version and exit");
  std::string subsong;
  auto* subsongOption =
      app.add_option("--subsong", subsong,
                     "play one of the songs the order list holds (--info lists them), counted from 1, or each "
                     "in turn (all); the first starts at order 0, each further one at the first order that no "
                     "earlier one played")
          ->check(checkSubsong)
          ->type_name("N|all");
  // --subsong and --start-order both decide where the song starts, so only one of them may be
  // given.
  subsongOption->excludes(startOrderOption)->excludes(infoFlag)->excludes(playSample);
  double seek = 0;
  auto* seekOption =
      app.add_option("--seek", seek,
                     "start N seconds into the song (0 to 86400): the music before is played silently in "
                     "virtual time, so the trace and the render from there are those of the whole run. --seconds "
                     "still counts from the song's start, and --register-log logs the whole run; not with "
                     "--subsong all")
          ->check(numberFrom(0.0, 86400.0, "0 to 86400"))
          ->type_name("N");
  seekOption->excludes(infoFlag)->excludes(playSample);
  // The help and version exceptions derive from ParseError, so their handlers must stand before
  // its own or they would end with code 2. app.exit prints the text and returns 0 for those two;
  // for a real error it prints the message, and CLI11's own code is replaced by 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  if (o.json && !info) {
    std::fprintf(stderr, "gf1play: --json goes with --info\n");
    return 2;
  }
  if (registerLog->count() > 0 && stems->count() > 0) {
    std::fprintf(stderr, "gf1play: --register-log goes with one run, not with the runs of --stems\n");
    return 2;
  }
  // Tested by hand because needs would demand both options, while either one will do here.
  if (registerLog->count() > 0 && (render->count() == 0 && !trace)) {
    std::fprintf(stderr, "gf1play: --register-log goes with --render or --trace\n");
    return 2;
  }
  // An empty argument counts as given, yet an empty path means "no log" to the rest of the
  // program. Without this test the option would be dropped without a word; the tests for --render
  // and --stems below have the same reason.
  if (registerLog->count() > 0 && o.registerLogPath.empty()) {
    std::fprintf(stderr, "gf1play: --register-log needs a file name\n");
    return 2;
  }
  if (render->count() > 0 && list.renderTarget.empty()) {
    std::fprintf(stderr, "gf1play: --render needs a file name\n");
    return 2;
  }
  if (stems->count() > 0 && o.stemsDir.empty()) {
    std::fprintf(stderr, "gf1play: --stems needs a directory\n");
    return 2;
  }
  // This is the target as typed, which may be a directory or a pattern. forModule replaces it with
  // the module's own path in the copy of the options made for each run.
  o.wavPath = list.renderTarget;
  o.raw = raw;
  // --stems alone also makes a render, with wavPath left empty.
  const bool renders = render->count() > 0 || stems->count() > 0;
  if (viewOption->count() > 0 && (info || trace || renders)) {
    std::fprintf(stderr, "gf1play: --view goes with playing through the sound device\n");
    return 2;
  }
  o.view = view == "pattern" ? LiveViewKind::Pattern : view == "card" ? LiveViewKind::Card : LiveViewKind::Channels;
  // The exclusions above leave at most one of info, trace and renders true, so the order of these
  // tests decides nothing. --play-sample has no mode of its own: the mode stays Render or Play,
  // and runModule looks at o.playSample before the mode.
  o.mode = info ? Mode::Info : trace ? Mode::Trace : renders ? Mode::Render : Mode::Play;
  o.dma = dma == "on";
  // 1 is the card's timer and 0 the PC's; loadModule relies on this when it warns that a card
  // without an IRQ leaves the player on the PC timer.
  o.timerSource = timer == "card" ? 1 : 0;
  // Cannot be empty: the text is either the default "auto" or has passed checkVolume.
  o.volume = *parseVolume(volume);
  o.separation = static_cast<std::int8_t>(separation);
  zv::host::parseSoundRate(rate, o.rate);
  // capSeconds holds its default when the option is absent, so its value does not show whether the
  // user chose it. A looping --play-sample needs to know, since its default length is 2 seconds
  // and not the song's 1200.
  o.secondsGiven = app.count("--seconds") > 0;
  // Stems are WAV files whatever --render writes, so they bring the size limit even beside a FLAC
  // or raw target. Without stems, only a target that is neither raw nor of another format is held
  // to it.
  const bool wavOut = !o.stemsDir.empty() ||
                      (!o.wavPath.empty() && !o.raw && zv::host::soundFormatFor(o.wavPath) == zv::host::SoundFormat::Wav);
  if (const std::string tooLong = wavTooLong(o.capSeconds, o.rate); o.mode == Mode::Render && wavOut && !tooLong.empty()) {
    std::fprintf(stderr, "gf1play: %s\n", tooLong.c_str());
    return 2;
  }
  if (scriptOption->count() > 0) {
    std::string error;
    o.script = *parseScript(script, error);
  }
  // The choice and the pitch come from two options and are joined in one SampleNote:
  // "--play-sample 3:2 --note F#3" gives instrument 2, sample 1, semitone 6 and octave 3.
  if (playSample->count() > 0) {
    SampleNote n = *parseSampleChoice(sampleChoice);
    const SampleNote pitch = *parseNote(note);
    n.semitone = pitch.semitone;
    n.octave = pitch.octave;
    o.playSample = n;
  }
  o.speedZeroEnds = onOff(speedZeroEnds);
  o.panEffects = onOff(panEffects);
  // The count is asked first so that the -1 standing for "not given" is not cast to a huge
  // unsigned order.
  if (startOrderOption->count() > 0) o.startOrder = static_cast<std::uint16_t>(startOrder);
  // stoi cannot throw here: checkSubsong has accepted only "all" or a number from 1 to kOrders.
  if (subsongOption->count() > 0) o.subsong = subsong == "all" ? kAllSubsongs : std::stoi(subsong);
  // Rounded, not truncated, because a decimal fraction times 1e9 may fall just below the whole
  // nanosecond. 3.5 gives 3,500,000,000, and the largest seek, 86400 s, gives 8.64e13, well within
  // a long long.
  o.seek = static_cast<zv::Nanos>(std::llround(seek * 1e9));
  // An exclusion between the options would go by their presence, but this rule depends on their
  // values: --seek with a numbered song is accepted, and so is --seek 0 with all. It must follow
  // the two assignments above.
  if (o.seek > 0 && o.subsong == kAllSubsongs) {
    std::fprintf(stderr, "gf1play: --seek goes with one song: not with --subsong all\n");
    return 2;
  }
  return std::nullopt;
}

}  // namespace gf1play
