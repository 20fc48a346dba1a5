// zorvelpantik: the demo on an emulated PC. With a display it runs in real
// time in a window with its music on the sound device; headless (--headless,
// or no display) it runs in virtual time and writes what the screen shows and
// the music to files. Standard output carries exactly what the program
// writes; this front end speaks on standard error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo.h"
#include "demo/player_adapter.h"
#include "platform/console.h"
#include "platform/host/headless.h"
#include "platform/host/key_script.h"
#include "platform/host/output_check.h"
#include "platform/host/sound_device.h"
#include "platform/host/video_recorder.h"
#include "platform/host/wav_recorder.h"
#include "platform/host/window.h"
#include "platform/key_codes.h"
#include "platform/pc.h"

namespace {

struct Options {
  bool headless = false;
  std::string frames, dump, record, keys, wav;
  std::string rate = "44100";
  std::string dosDirectory = ".";
  int scale = 0;
  bool fullscreen = false;
  bool noCoprocessor = false;
};

constexpr const char* kDefaultRecording = "zorvelpantik.mp4";

// The files the demo reads from its DOS directory.
constexpr std::string_view kDataFiles[] = {"zwipo.xm", "plitvek.qvf"};

namespace fs = std::filesystem;

// The demo's data files in dir, as DOS may find them: by their names in any case.
std::vector<zv::host::NamedPath> dataFiles(const std::string& dir) {
  std::vector<zv::host::NamedPath> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(std::begin(kDataFiles), std::end(kDataFiles), name) != std::end(kDataFiles))
      files.push_back({"the data file", entry.path().string()});
  }
  return files;
}

// --dos-dir: DOS opens the demo's files there, so it must be a directory.
std::string dosDirectoryProblem(const std::string& dir) {
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  if (!fs::exists(st)) return "no such directory: " + dir;
  if (!fs::is_directory(st)) return dir + " is not a directory";
  return {};
}

// The containers that take the recording's H.264 video and AAC sound and
// keep its 4:3 aspect mark; WebM, for one, takes neither codec.
constexpr std::string_view kVideoExtensions[] = {".mp4", ".mkv", ".mov"};

// A recording is written when the run ends, and its sound is muxed in beside
// it: the name and its directory are checked before the run starts.
std::string recordingProblem(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find(std::begin(kVideoExtensions), std::end(kVideoExtensions), ext) == std::end(kVideoExtensions)) {
    return path + ": the video's name must end in .mp4, .mkv or .mov";
  }
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_directory(st)) return path + " is a directory";
  if (fs::exists(st) && ::access(path.c_str(), W_OK) != 0) return path + " cannot be overwritten";
  const fs::path parent = fs::path(path).has_parent_path() ? fs::path(path).parent_path() : fs::path(".");
  if (!fs::is_directory(fs::status(parent, ec))) return "no such directory: " + parent.string();
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return "cannot write into the directory " + parent.string();
  return {};
}

// The names --keys takes besides single characters, wrapped for the help.
std::string keyNameHelp() {
  std::string text = "KEY in --keys: one printable character (a comma is \"comma\"), or one of\n ";
  std::size_t column = 1;
  const std::vector<std::string_view> names = zv::keyNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string item = " " + std::string(names[i]) + (i + 1 < names.size() ? "," : " (any case).");
    if (column + item.size() > 78) {
      text += "\n ";
      column = 1;
    }
    text += item;
    column += item.size();
  }
  return text;
}

int runDemo(zv::Pc& pc) {
  zv::demo::Demo demo(pc.machine, pc.data);
  demo.player = zv::demo::makePlayerAdapter(pc.machine, pc.data);
  return zv::demo::RunDemo(demo);
}

// The program's exit code; frames tells how many pictures went out.
int runHeadless(zv::Pc& pc, zv::Console& console, zv::host::HeadlessOptions outputs, std::int64_t& frames) {
  zv::host::Headless headless(pc, console, std::move(outputs));
  int code;
  try {
    code = runDemo(pc);
  } catch (const zv::ProgramExit& e) {
    code = e.code;
  }
  headless.finish();
  frames = headless.framesWritten();
  return code;
}

// The demo in a window, its music on the sound device when there is one.
int runWindowed(zv::Pc& pc, zv::Console& console, const zv::host::WindowOptions& w) {
  std::unique_ptr<zv::host::SoundDevice> sound;
  try {
    sound = std::make_unique<zv::host::SoundDevice>(pc.gf1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvelpantik: %s; the music stays silent\n", e.what());
  }
  if (sound) sound->start();
  const int code = zv::host::runInWindow(pc, console, w, [&] {
    // The device stops with the program: after it the clock stands still and
    // nothing more is to be heard.
    struct StopSound {
      zv::host::SoundDevice* device;
      ~StopSound() {
        if (device) device->stop();
      }
    } stopSound{sound.get()};
    return runDemo(pc);
  });
  if (sound) {
    sound->stop();
    const auto stats = sound->stats();
    if (stats.underruns || stats.droppedFrames)
      std::fprintf(stderr, "zorvelpantik: sound: %lld underruns, %lld frames dropped\n",
                   static_cast<long long>(stats.underruns), static_cast<long long>(stats.droppedFrames));
  }
  return code;
}

int run(const Options& o) {
  auto keys = zv::host::parseKeyScript(o.keys);
  zv::host::SoundRate rate = zv::host::SoundRate::Hz44100;
  zv::host::parseSoundRate(o.rate, rate);

  zv::PcConfig config;
  config.dosDirectory = o.dosDirectory;
  config.coprocessor = o.noCoprocessor ? zv::Coprocessor::Absent : zv::Coprocessor::FromHost;
  // Files to write mean a run in virtual time, frame by frame.
  bool outputs = !o.frames.empty() || !o.dump.empty() || !o.record.empty() || !o.wav.empty();
  bool window = !o.headless && !outputs && zv::host::displayAvailable();
  config.timeMode = window ? zv::TimeMode::RealTime : zv::TimeMode::Virtual;

  // Nothing the run writes may be a data file, or another of its outputs.
  const std::vector<zv::host::NamedPath> written = {{"--frames", o.frames},
                                                   {"--dump-vga", o.dump},
                                                   {"--record", o.record},
                                                   {"--wav", o.wav},
                                                   {"the recording", !window && !outputs ? kDefaultRecording : ""}};
  if (const std::string clash = zv::host::outputClash(dataFiles(o.dosDirectory), written); !clash.empty()) {
    std::fprintf(stderr, "zorvelpantik: %s\n", clash.c_str());
    return 2;
  }

  zv::host::HeadlessOptions headless;
  if (!window) {
    headless.framesDirectory = o.frames;
    headless.dumpPath = o.dump;
    headless.recordPath = o.record;
    headless.wavPath = o.wav;
    headless.soundRate = rate;
    if (!outputs) {
      headless.recordPath = kDefaultRecording;
      if (const std::string problem = recordingProblem(kDefaultRecording); !problem.empty()) {
        std::fprintf(stderr, "zorvelpantik: cannot record the run: %s\n", problem.c_str());
        return 1;
      }
    }
    if (!headless.recordPath.empty()) {
      auto ffmpeg = zv::host::findFfmpeg();
      if (!ffmpeg) {
        std::fprintf(stderr, "zorvelpantik: recording %s needs the ffmpeg program, which is not on the PATH\n",
                     headless.recordPath.c_str());
        return 1;
      }
      headless.ffmpeg = *ffmpeg;
    }
    headless.keys = keys;
  }

  zv::Pc pc(config);
  zv::Console console(STDIN_FILENO);
  if (window) {
    return runWindowed(pc, console, zv::host::WindowOptions{o.scale, o.fullscreen, keys});
  }
  const std::string recordPath = headless.recordPath;
  std::int64_t frames = 0;
  int code = runHeadless(pc, console, std::move(headless), frames);
  if (!recordPath.empty() && frames == 0) {
    std::fprintf(stderr, "zorvelpantik: the run showed no picture, so no video was written to %s\n",
                 recordPath.c_str());
  } else if (!outputs) {
    std::error_code ec;
    auto where = std::filesystem::absolute(kDefaultRecording, ec);
    std::fprintf(stderr, "zorvelpantik: the run is recorded in %s\n", (ec ? kDefaultRecording : where.c_str()));
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"zorvelpantik: a DOS demo with GF1 wavetable music, on an emulated PC.\n"
               "With a display it runs in a window with its music on the sound device;\n"
               "headless it runs in virtual time and records what the screen shows and\n"
               "the music (by default into zorvelpantik.mp4). Each file comes into place\n"
               "only when complete, and none may be a data file of the DOS directory or\n"
               "another output, through links or not (exit code 2)."};
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--headless", o.headless, "run without a window, in virtual time");
  app.add_option("--frames", o.frames, "write a PNG file per frame into DIR (headless)")->type_name("DIR");
  app.add_option("--dump-vga", o.dump,
                 "write frame, palette and CRTC 09h of every frame, one after another, into FILE (headless)")
      ->type_name("FILE");
  app.add_option("--record", o.record,
                 "record the run as a video with the music through ffmpeg into FILE.mp4, .mkv or .mov "
                 "(headless)")
      ->check(recordingProblem)
      ->type_name("FILE");
  app.add_option("--wav", o.wav, "write the music as 16-bit stereo WAV into FILE (headless)")->type_name("FILE");
  app.add_option("--rate", o.rate, "the WAV's rate: the card's own when the run starts, 44100 (default) or 48000")
      ->check([](const std::string& text) {
        zv::host::SoundRate r;
        return zv::host::parseSoundRate(text, r) ? std::string() : std::string("native, 44100 or 48000");
      })
      ->type_name("native|44100|48000");
  app.add_option("--keys", o.keys,
                 "keys for the graphics part: N:KEY,... each pressed at retrace N, counted from 1 at the "
                 "graphics mode set (70 a second); KEY as listed below")
      ->type_name("SCRIPT");
  app.add_option("--dos-dir", o.dosDirectory, "the emulated DOS's current directory (default: the current one)")
      ->check(dosDirectoryProblem)
      ->type_name("DIR");
  app.add_option("--scale", o.scale,
                 "window size: N x 320 by N x 240, N from 1 to 16 (default: the largest that fits, up to 3)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            int n = 0;
            const char* end = text.data() + text.size();
            auto [at, ec] = std::from_chars(text.data(), end, n);
            if (text.empty() || ec != std::errc() || at != end) return "\"" + text + "\" is not a whole number";
            return n >= 1 && n <= 16 ? std::string() : text + " is not from 1 to 16";
          },
          ""))
      ->type_name("N");
  app.add_flag("--fullscreen", o.fullscreen, "fill the screen with the window");
  app.add_flag("--no-coprocessor", o.noCoprocessor, "emulate a PC without a maths coprocessor");
  app.set_version_flag("--version", "zorvelpantik " ZV_VERSION, "print the version and exit");
  app.footer(keyNameHelp());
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
  try {
    zv::host::parseKeyScript(o.keys);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "zorvelpantik: --keys: %s\n", e.what());
    return 2;
  }
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvelpantik: %s\n", e.what());
    return 1;
  }
}
