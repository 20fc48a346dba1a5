#include "options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>

namespace gf1play {
namespace {

constexpr const char* kDescription =
    "gf1play: the GF1 wavetable module player on an emulated PC.\n"
    "Loads a module (XM, S3M, MOD) into the card's memory as the demo does, with\n"
    "the card at the port, DMA channel and IRQ that the ULTRASND variable names\n"
    "(220,1,1,5,7 when it is not set), and plays it: through the sound device\n"
    "with a live view (q or Escape quits), into a WAV file (--render), or as a\n"
    "row trace (--trace). A song ends as players find it: at the wrap after the\n"
    "order list's last entry, at the first jump back to a row already played\n"
    "(pattern loops aside), or at a speed-0 stop.";

// Checks of --volume and --rate: the message CLI11 shows after the option's name.
std::string checkVolume(const std::string& text) {
  return parseVolume(text) ? std::string() : "must be auto or a whole number from -16 to 50";
}

std::string checkRate(const std::string& text) {
  zv::host::SoundRate rate;
  return zv::host::parseSoundRate(text, rate) ? std::string() : "must be native, 44100 or 48000";
}

}  // namespace

std::optional<std::int8_t> parseVolume(const std::string& text) {
  if (text == "auto") return std::int8_t{-1};
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end || value < -16 || value > 50) return std::nullopt;
  return static_cast<std::int8_t>(value);
}

std::optional<int> parseOptions(int argc, char** argv, Options& o) {
  CLI::App app{kDescription};
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("FILE", o.file, "the module file")->required();

  auto* render = app.add_option("--render", o.wavPath, "render the song in virtual time into a 16-bit stereo WAV file")
                     ->type_name("OUT.wav");
  bool trace = false;
  bool info = false;
  auto* traceFlag = app.add_flag("--trace", trace,
                                 "print the song's rows as CSV: time_s,order,pattern,row,speed,bpm at every row "
                                 "tick (machine time), then end,TIME: the song's end, or the --seconds cap");
  auto* infoFlag = app.add_flag("--info", info, "report the song, its instruments and samples");
  render->excludes(traceFlag)->excludes(infoFlag);
  traceFlag->excludes(infoFlag);

  app.add_option("--loops", o.loops, "play the song this many times through before it ends (default 1)")
      ->check(CLI::Range(1, 1000))
      ->type_name("N");
  app.add_option("--seconds", o.capSeconds,
                 "stop after N seconds of music at the latest, even if the song goes on; the song's end "
                 "comes first when it is sooner (default 1200: 20 minutes, for songs that never end)")
      ->check(CLI::Range(0.001, 86400.0))
      ->type_name("N");
  std::string rate = "44100";
  app.add_option("--rate", rate, "sample rate of --render's file: the card's own rate, or resampled (default 44100)")
      ->check(checkRate)
      ->type_name("native|44100|48000");
  std::string timer = "card";
  app.add_option("--timer", timer, "the player's interrupt: the PC timer (1000 per second) or the card's timer 1 "
                                   "(1250 per second, the default, as the demo)")
      ->check(CLI::IsMember({"pc", "card"}))
      ->type_name("pc|card");
  std::string volume = "auto";
  app.add_option("--volume", volume, "output level: auto (by the channel count, the default) or -16..50, "
                                     "where 48 is the card's full scale and -16 silence")
      ->check(checkVolume)
      ->type_name("auto|-16..50");
  int separation = 36;
  app.add_option("--separation", separation, "stereo width of the channels' start panning (default 36, as the demo)")
      ->check(CLI::Range(-128, 127))
      ->type_name("-128..127");

  app.add_flag("--json", o.json, "with --info: write one JSON object for tools");
  std::string dma = "on";
  app.add_option("--dma", dma, "upload the samples by DMA (on, the default) or by port writes (off)")
      ->check(CLI::IsMember({"on", "off"}))
      ->type_name("on|off");
  app.add_option("--offset", o.offset, "the module starts at this byte offset of the file")->type_name("BYTES");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  if (o.json && !info) {
    std::fprintf(stderr, "gf1play: --json goes with --info\n");
    return 2;
  }
  if (render->count() > 0 && o.wavPath.empty()) {
    std::fprintf(stderr, "gf1play: --render needs a file name\n");
    return 2;
  }
  o.mode = info ? Mode::Info : trace ? Mode::Trace : render->count() > 0 ? Mode::Render : Mode::Play;
  o.dma = dma == "on";
  o.timerSource = timer == "card" ? 1 : 0;
  o.volume = *parseVolume(volume);
  o.separation = static_cast<std::int8_t>(separation);
  zv::host::parseSoundRate(rate, o.rate);
  return std::nullopt;
}

}  // namespace gf1play
