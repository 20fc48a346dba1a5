#pragma once
// The library's named settings: their values, ranges and defaults, and the
// run's options a load makes of them.
#include <optional>
#include <string>

#include "gf1play/run_options.h"

namespace gf1play::capi {

struct Settings {
  long rate = 44100;  // 0: the card's own
  long format = 0;    // GF1PLAY_FORMAT_S16
  long timer = 1;
  long volume = -1;
  long separation = 36;
  long loops = 1;
  long dma = 1;
  long offset = 0;
  long speedZeroEnds = 1;
  long panEffects = 1;
  long speedOnlyF = 0;
  long amigaLimits = 0;
  long startOrder = -1;
  double seconds = kDefaultCapSeconds;
  std::string ultrasnd = "220,1,1,5,7";
  std::optional<std::string> name;
};

// The outcome of a setter or getter: 0, or the library's code with why.
struct SettingResult {
  int code = 0;
  std::string why;
};

SettingResult setInt(Settings& s, const std::string& key, long value);
SettingResult getInt(const Settings& s, const std::string& key, long& value);
SettingResult setDouble(Settings& s, const std::string& key, double value);
SettingResult getDouble(const Settings& s, const std::string& key, double& value);
SettingResult setString(Settings& s, const std::string& key, const std::string& value);
SettingResult getString(const Settings& s, const std::string& key, std::string& value);

// The run's options for a module at file (empty for bytes in memory).
Options runOptions(const Settings& s, const std::string& file);

}  // namespace gf1play::capi
