/*
 * Looks up the library's settings by key, checks new values and turns the stored ones into the
 * options of a run. The whole-number settings share one table, which serves both setInt and
 * getInt, while the double and the strings are matched by name in their own functions. A refused
 * value leaves Settings unchanged and comes back as a code with its reason; an empty SettingResult
 * means success. runOptions narrows the stored numbers with plain casts, so it relies on the
 * ranges checked here.
 */
#include "capi/settings.h"

#include <cmath>
#include <iterator>

#include "gf1play/gf1play.h"

namespace gf1play::capi {
namespace {

// One row of the table. The member pointer lets the same row read or write any Settings object;
// low and high are both allowed values.
struct IntSetting {
  const char* key;
  long Settings::*field;
  long low;
  long high;
};

// The bounds are gf1play's options' own.
constexpr IntSetting kIntSettings[] = {
    {"rate", &Settings::rate, GF1PLAY_RATE_MIN, GF1PLAY_RATE_MAX},
    {"format", &Settings::format, GF1PLAY_FORMAT_S16, GF1PLAY_FORMAT_F32},
    {"timer", &Settings::timer, GF1PLAY_TIMER_PC, GF1PLAY_TIMER_CARD},
    {"volume", &Settings::volume, -16, 50},
    {"separation", &Settings::separation, -128, 127},
    {"loops", &Settings::loops, 1, 1000},
    {"dma", &Settings::dma, 0, 1},
    {"offset", &Settings::offset, 0, 0xFFFF'FFFFL},
    {"speed_zero_ends", &Settings::speedZeroEnds, 0, 1},
    {"pan_effects", &Settings::panEffects, 0, 1},
    {"speed_only_f", &Settings::speedOnlyF, 0, 1},
    {"amiga_limits", &Settings::amigaLimits, 0, 1},
    {"start_order", &Settings::startOrder, -1, kOrders - 1},
};

// The message in setDouble spells these two bounds out, so they must change together.
constexpr double kMinSeconds = 0.001;
constexpr double kMaxSeconds = 86400;
// Longer than any card setting: a port, two DMA channels and two IRQs.
constexpr std::size_t kMaxUltrasnd = 64;

const IntSetting* findInt(const std::string& key) {
  for (const IntSetting& s : kIntSettings) {
    if (key == s.key) return &s;
  }
  return nullptr;
}

// Also the answer for a key of another type: getInt with "seconds" says that no int setting has
// that name.
SettingResult noSuch(const std::string& key, const char* type) {
  return {GF1PLAY_ERROR_KEY, "no " + std::string(type) + " setting is called \"" + key + "\""};
}

}  // namespace

SettingResult setInt(Settings& s, const std::string& key, long value) {
  const IntSetting* setting = findInt(key);
  if (!setting) {
    if (key == "output_rate" || key == "load_status") return {GF1PLAY_ERROR_KEY, "\"" + key + "\" is read only"};
    return noSuch(key, "int");
  }
  // Rate 0 is let through apart from the table's range, as SongRun takes it for the card's own
  // rate.
  const bool cardRate = setting->field == &Settings::rate && value == GF1PLAY_RATE_CARD;
  const bool autoVolume = setting->field == &Settings::volume && value == -1;
  if (!cardRate && !autoVolume && (value < setting->low || value > setting->high)) {
    std::string range = std::to_string(setting->low) + " to " + std::to_string(setting->high);
    if (setting->field == &Settings::rate) range += ", or 0 for the card's own rate";
    if (setting->field == &Settings::volume) range = "-1 (auto) or -16 to 50";
    return {GF1PLAY_ERROR_ARGUMENT, "\"" + key + "\" must be " + range + ", not " + std::to_string(value)};
  }
  s.*(setting->field) = value;
  return {};
}

SettingResult getInt(const Settings& s, const std::string& key, long& value) {
  const IntSetting* setting = findInt(key);
  if (!setting) return noSuch(key, "int");
  value = s.*(setting->field);
  return {};
}

SettingResult setDouble(Settings& s, const std::string& key, double value) {
  if (key != "seconds") return noSuch(key, "double");
  // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused.
  if (!(value >= kMinSeconds && value <= kMaxSeconds))
    return {GF1PLAY_ERROR_ARGUMENT, "\"seconds\" must be from 0.001 to 86400"};
  s.seconds = value;
  return {};
}

SettingResult getDouble(const Settings& s, const std::string& key, double& value) {
  if (key != "seconds") return noSuch(key, "double");
  value = s.seconds;
  return {};
}

SettingResult setString(Settings& s, const std::string& key, const std::string& value) {
  if (key == "ultrasnd") {
    // DOS carries printable ASCII only.
    for (char c : value) {
      // Bytes from 0x80 up fail either way: they are negative where char is signed and above 0x7E
      // where it is not.
      if (c < 0x20 || c > 0x7E)
        return {GF1PLAY_ERROR_ARGUMENT, "\"ultrasnd\" must be printable ASCII, as DOS's environment holds it"};
    }
    if (value.size() > kMaxUltrasnd)
      return {GF1PLAY_ERROR_ARGUMENT, "\"ultrasnd\" must be at most " + std::to_string(kMaxUltrasnd) + " characters"};
    s.ultrasnd = value;
    return {};
  }
  if (key == "name") {
    s.name = value;
    return {};
  }
  return noSuch(key, "string");
}

SettingResult getString(const Settings& s, const std::string& key, std::string& value) {
  if (key == "ultrasnd") {
    value = s.ultrasnd;
  } else if (key == "name") {
    // A name never set and one set to empty text both read as "".
    value = s.name.value_or("");
  } else {
    return noSuch(key, "string");
  }
  return {};
}

Options runOptions(const Settings& s, const std::string& file) {
  Options o;
  o.mode = Mode::Render;
  o.file = file;
  o.dma = s.dma != 0;
  // The table's range is exactly that of 32 unsigned bits, so nothing is cut off.
  o.offset = static_cast<std::uint32_t>(s.offset);
  o.loops = static_cast<int>(s.loops);
  o.capSeconds = s.seconds;
  o.timerSource = static_cast<std::uint8_t>(s.timer);
  // -16 to 50 fits in eight signed bits, and separation's -128 to 127 just fills them.
  o.volume = static_cast<std::int8_t>(s.volume);
  o.separation = static_cast<std::int8_t>(s.separation);
  o.secondsGiven = true;
  o.speedZeroEnds = static_cast<std::uint8_t>(s.speedZeroEnds);
  o.panEffects = static_cast<std::uint8_t>(s.panEffects);
  o.speedOnlyF = s.speedOnlyF != 0;
  o.amigaLimits = s.amigaLimits != 0;
  // 0 is a real order, so only -1 leaves the start order of Options untouched.
  if (s.startOrder >= 0) o.startOrder = static_cast<std::uint16_t>(s.startOrder);
  return o;
}

}  // namespace gf1play::capi
