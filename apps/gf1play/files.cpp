// The command line's files in turn: playlists read in their place, the
// order shuffled when asked, every output named and checked against every
// input and every other output before the first run, then one run per
// module. A module that fails is reported by its run and skipped.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gf1play/output_names.h"
#include "gf1play/playlist.h"
#include "live_view.h"
#include "modes.h"
#include "platform/host/output_check.h"
#include "platform/machine.h"

namespace gf1play {
namespace {

namespace fs = std::filesystem;

// The options that take one module: a message when the list has more.
std::string oneModuleOnly(const Options& o, std::size_t modules) {
  if (modules < 2) return {};
  const std::string tail = "; the command line names " + std::to_string(modules) + " modules";
  if (o.mode == Mode::Render && o.wavPath == "-") return "--render - writes one module to the standard output" + tail;
  if (!o.registerLogPath.empty()) return "--register-log logs one module" + tail;
  if (o.json) return "--json reports one module" + tail;
  if (o.playSample) return "--play-sample plays a sample of one module" + tail;
  return {};
}

// Options for the run of one module of the list.
Options forModule(const Options& base, const std::string& module, bool several) {
  Options o = base;
  o.file = module;
  if (!base.wavPath.empty()) o.wavPath = renderPath(base.wavPath, module, base.raw);
  o.traceFileLine = several && base.mode == Mode::Trace;
  return o;
}

// Every output the list's runs write, each named by what it is for.
std::vector<zv::host::NamedPath> outputsOf(const Options& base, const std::vector<std::string>& modules) {
  const bool several = modules.size() > 1;
  std::vector<zv::host::NamedPath> outputs;
  for (const std::string& m : modules) {
    const std::string forWhom = several ? " (for " + m + ")" : "";
    if (!base.wavPath.empty() && base.wavPath != "-") {
      outputs.push_back({"--render" + forWhom, renderPath(base.wavPath, m, base.raw)});
    }
    if (base.stemsDir.empty()) continue;
    // The channel count is known only once loaded: every name a song could use.
    for (int k = 1; k <= kChannels; ++k) outputs.push_back({"--stems" + forWhom, stemPath(base.stemsDir, m, k)});
  }
  if (!base.registerLogPath.empty()) outputs.push_back({"--register-log", base.registerLogPath});
  return outputs;
}

std::vector<zv::host::NamedPath> inputsOf(const InputList& list) {
  std::vector<zv::host::NamedPath> inputs;
  for (const std::string& m : list.modules) inputs.push_back({"the module", m});
  for (const std::string& p : list.playlists) inputs.push_back({"the playlist", p});
  return inputs;
}

// The directories --render DIR/ and --stems write into, made when missing.
std::string makeOutputDirectories(const Options& o) {
  std::vector<std::string> dirs;
  if (!o.stemsDir.empty()) dirs.push_back(o.stemsDir);
  if (!o.wavPath.empty() && o.wavPath.back() == '/') dirs.push_back(o.wavPath);
  for (const std::string& d : dirs) {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) return "cannot make the directory " + d + ": " + ec.message();
  }
  return {};
}

// One module by the mode. Its failures end its run alone.
int runModule(const Options& o, FileStep& step) {
  try {
    if (o.playSample) return runPlaySample(o);
    switch (o.mode) {
      case Mode::Info:
        return runInfo(o);
      case Mode::Trace:
        return runTrace(o);
      case Mode::Render:
        return runRender(o);
      case Mode::Play:
        return runPlay(o, step);
    }
  } catch (const zv::ProgramExit& e) {
    return e.code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gf1play: %s\n", e.what());
    return 1;
  }
  return 1;
}

// Plays the list through, the keys moving on or back; with repeat it starts
// over after the last, until a pass plays nothing.
int playList(const Options& base, std::vector<std::string> modules, bool shuffle, bool repeat,
             std::mt19937& random) {
  int worst = 0;
  std::size_t i = 0;
  FileStep step = FileStep::Next;
  bool playedThisPass = false;
  for (;;) {
    const int code = runModule(forModule(base, modules[i], modules.size() > 1), step);
    worst = std::max(worst, code);
    playedThisPass = playedThisPass || code == 0;
    if (step == FileStep::Quit || QuitSignals::raised()) break;
    if (step == FileStep::Previous) {
      if (i > 0) {
        --i;
      } else if (code != 0) {
        step = FileStep::Next;  // nothing before the first: on from there
      }
      continue;
    }
    if (++i < modules.size()) continue;
    if (!repeat || !playedThisPass) break;
    if (shuffle) std::shuffle(modules.begin(), modules.end(), random);
    i = 0;
    playedThisPass = false;
  }
  return worst;
}

}  // namespace

int runFiles(const Options& base, const ListOptions& listOptions) {
  InputList list = expandInputs(listOptions.inputs);
  for (const std::string& p : list.problems) std::fprintf(stderr, "gf1play: %s\n", p.c_str());
  const int listCode = list.problems.empty() ? 0 : 1;
  if (list.modules.empty()) {
    std::fprintf(stderr, "gf1play: the playlists name no module\n");
    return 1;
  }
  if (const std::string refused = oneModuleOnly(base, list.modules.size()); !refused.empty()) {
    std::fprintf(stderr, "gf1play: %s\n", refused.c_str());
    return 2;
  }
  if (const std::string failed = makeOutputDirectories(base); !failed.empty()) {
    std::fprintf(stderr, "gf1play: %s\n", failed.c_str());
    return 1;
  }
  // Nothing the runs write may be an input, or another of their outputs.
  if (const std::string clash = zv::host::outputClash(inputsOf(list), outputsOf(base, list.modules));
      !clash.empty()) {
    std::fprintf(stderr, "gf1play: %s\n", clash.c_str());
    return 2;
  }
  std::mt19937 random(std::random_device{}());
  if (listOptions.shuffle) std::shuffle(list.modules.begin(), list.modules.end(), random);
  if (base.mode == Mode::Play && !base.playSample) {
    return std::max(listCode, playList(base, list.modules, listOptions.shuffle, listOptions.repeat, random));
  }
  int worst = listCode;
  const bool several = list.modules.size() > 1;
  for (std::size_t i = 0; i < list.modules.size(); ++i) {
    if (several && base.mode == Mode::Info && i > 0) std::fputc('\n', stdout);
    FileStep step = FileStep::Next;
    worst = std::max(worst, runModule(forModule(base, list.modules[i], several), step));
  }
  return worst;
}

}  // namespace gf1play
