/*
 * Prepares a run: it derives the emulated PC's configuration from the options, passes the ULTRASND
 * settings to the player, loads the module and words the outcome. missingChoice reads the loaded
 * song's counts, so it belongs after a load that succeeded, while loadFailureMessage explains one
 * that did not. displayName turns raw name bytes into UTF-8 for showing.
 */
#include "gf1play/song_load.h"

#include <filesystem>

#include "player/engine/player_control.h"
#include "player/player_entry.h"

namespace gf1play {

namespace zp = zv::player;

// "songs/a.mod" gives the directory "songs"; a bare "a.mod" has no parent path, so "." stands in
// for the empty string.
zv::PcConfig pcConfigFor(const Options& o, zv::TimeMode timeMode) {
  const std::filesystem::path path(o.file);
  zv::PcConfig config;
  config.timeMode = timeMode;
  config.layout = zv::MemoryLayout::Player;
  // DOS sees the module's directory as its current one and opens the file by its plain name.
  config.dosDirectory = path.has_parent_path() ? path.parent_path().string() : ".";
  return config;
}

void configureCard(zp::ModulePlayer& player) {
  zp::SetCardIrq(player, zp::UltrasndIrq(player));
  zp::SetCardDma(player, zp::UltrasndDma(player));
  zp::SetCardPort(player, zp::UltrasndPort(player));
}

std::uint16_t loadSong(zp::ModulePlayer& player, const Options& o, const std::string& name) {
  // The load reads this switch; the period limits it sets from the song.
  zp::SetSpeedOnlyF(player, o.speedOnlyF ? 1 : 0);
  // The 32-bit file offset travels as two words, high then low: 12345h is passed as 1 and 2345h.
  const std::uint16_t status = zp::Load(player, name, static_cast<std::uint16_t>(o.offset >> 16),
                                        static_cast<std::uint16_t>(o.offset), o.dma ? 1 : 0);
  if (status == zp::kLoaded && o.amigaLimits) zp::SetPeriodLimits(player, 1);
  return status;
}

// Checks run from the outside in, and the first failure is the one reported. The sample count is
// asked for only once the instrument index is known to be in range.
std::string missingChoice(const zp::ModulePlayer& player, const Options& o) {
  const std::uint16_t orders = zp::GetSongLength(player);
  if (o.startOrder && *o.startOrder >= orders) {
    return "--start-order " + std::to_string(*o.startOrder) + ": the song has " + std::to_string(orders) +
           " orders (0 to " + std::to_string(orders - 1) + ")";
  }
  if (!o.playSample) return {};
  // The options count instruments and samples from 0 and the messages from 1: index 2 is shown as
  // 3. Orders are shown from 0.
  const unsigned instrument = o.playSample->instrument + 1u;
  const std::uint16_t instruments = zp::GetInstrumentCount(player);
  if (o.playSample->instrument >= instruments) {
    return "--play-sample " + std::to_string(instrument) + ": the module's instruments are 1 to " +
           std::to_string(instruments);
  }
  const std::uint8_t samples = zp::GetSampleCount(player, o.playSample->instrument);
  // Handled apart from the range check below, whose message would otherwise read "1 to 0".
  if (samples == 0) return "--play-sample " + std::to_string(instrument) + ": the instrument has no samples";
  if (o.playSample->sample >= samples) {
    return "--play-sample " + std::to_string(instrument) + ":" + std::to_string(o.playSample->sample + 1u) +
           ": the instrument's samples are 1 to " + std::to_string(samples);
  }
  return {};
}

std::string statusMessage(std::uint16_t status, std::uint8_t formatCode) {
  // Must come before the switch, whose sentence for the same status would not say that the file
  // was known as XM.
  if (status == zp::kNotRecognised && formatCode == zp::kFormatXm) {
    return "an XM module this player cannot play: its header or a pattern or instrument header is outside what "
           "the player holds (1 to 32 channels, 1 to 256 orders, at most 256 patterns of 1 to 256 rows, at most "
           "128 instruments of at most 16 samples)";
  }
  switch (status) {
    case zp::kLoaded:
      return "loaded";
    case zp::kCannotOpen:
      return "the file cannot be opened";
    case zp::kOutOfMemory:
      return "out of memory: the song's patterns or instruments do not fit into free memory below the "
             "transfer buffer";
    case zp::kNotRecognised:
      return "not a recognised module format (or the file breaks the limits of its format)";
    case zp::kXmTooOld:
      return "XM version below 1.04, which this player does not read";
    case zp::kReadError:
      return "read error: the file is truncated or cannot be read";
    default:
      return "load status " + std::to_string(status);
  }
}

std::string loadFailureMessage(const zp::ModulePlayer& player, std::uint16_t status) {
  // A count of 0 means there is no refused channel count to report, and the general message is
  // used.
  if (const std::uint16_t channels = zp::GetRefusedModChannels(player); status == zp::kNotRecognised && channels) {
    return "a MOD whose signature names " + std::to_string(channels) + " channels; the player plays at most " +
           std::to_string(zp::kMaxChannels);
  }
  return statusMessage(status, zp::GetFormat(player));
}

std::string displayName(std::string_view raw) {
  // Without a zero, find gives npos and substr keeps the whole field, so a name that fills its
  // field needs no terminator.
  raw = raw.substr(0, raw.find('\0'));
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  std::string utf8;
  for (char ch : raw) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      utf8.push_back(' ');
    } else if (c < 0x80) {
      utf8.push_back(ch);
    } else {
      // Latin-1 codes equal the Unicode ones, so two bytes are enough: E9h gives C0h | 3 = C3h,
      // then 80h | 29h = A9h.
      utf8.push_back(static_cast<char>(0xC0 | c >> 6));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return utf8;
}

std::string songTitle(const zp::ModulePlayer& player) {
  // The reference keeps the name's storage reachable while the view points into it; displayName
  // returns a string of its own.
  const auto& name = zp::GetSongName(player);
  return displayName(std::string_view(name.data(), name.size()));
}

}  // namespace gf1play
