/*
 * Takes a copy of the player's state and writes it as text. takeView reads everything under one
 * interrupt guard, so the values belong to the same moment; the drawing functions work on that
 * PlayerView alone and can run while the music plays. drawHeader is also the top of the pattern
 * view, which counts on its three lines.
 */
#include "gf1play/player_view.h"

#include <algorithm>
#include <cstdio>

#include "player/engine/level_meters.h"
#include "player/engine/player_control.h"

namespace gf1play {
namespace {

namespace zp = zv::player;

constexpr int kMeterWidth = 32;  // two level steps per character
constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

std::string clockText(double seconds) {
  // Drops the fraction and takes negative times as 0: 125.9 gives "2:05". Minutes run on past 59.
  const long whole = static_cast<long>(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

// What the listener has changed, on one line: empty when nothing is.
std::string overridesLine(const PlayerView& v) {
  std::string out;
  auto add = [&](const char* part) {
    if (!out.empty()) out += "  ";
    out += part;
  };
  if (v.paused) add("PAUSED");
  char part[48];
  if (v.masterVolume != 64) {
    std::snprintf(part, sizeof part, "master volume %u", v.masterVolume);
    add(part);
  }
  if (v.speed != v.songSpeed) {
    std::snprintf(part, sizeof part, "speed set (song %u)", v.songSpeed);
    add(part);
  }
  if (v.bpm != v.songBpm) {
    std::snprintf(part, sizeof part, "BPM set (song %u)", v.songBpm);
    add(part);
  }
  // Added whatever its value, so the line has at least this part.
  std::snprintf(part, sizeof part, "separation %d", v.separation);
  add(part);
  return out;
}

}  // namespace

PlayerView takeView(zv::Machine& machine, const zp::ModulePlayer& player, const ControlState& controls,
                    const std::string& songName, double elapsedSeconds) {
  PlayerView v;
  v.songName = songName;
  v.elapsedSeconds = elapsedSeconds;
  v.separation = controls.separation;
  // Held until the return. The values set above come from the caller, not from the player.
  zv::InterruptsOff off(machine);
  const zp::PlayerState& s = player.state;
  v.songSpeed = s.songSpeed;
  v.songBpm = s.songBpm;
  v.paused = s.paused != 0;
  v.masterVolume = s.masterVolume;
  v.order = s.currentOrder;
  v.songLength = player.song.songLength;
  // An order past the list shows pattern 0 instead of reading beyond its end.
  v.pattern = s.currentOrder < player.song.orderList.size() ? player.song.orderList[s.currentOrder] : 0;
  v.row = s.currentRow;
  v.speed = s.speed;
  v.bpm = s.bpm;
  const std::size_t count = std::min<std::size_t>(player.song.channelCount, player.channels.size());
  for (std::size_t k = 0; k < count; ++k) {
    const zp::ChannelState& c = player.channels[k];
    const bool muted = zp::GetChannelMuted(player, static_cast<std::uint16_t>(k)) != 0;
    const std::uint8_t level = zp::channelMeters(player, k).level;
    // Instrument 0xFF means none and is copied as it is, so hasInstrument must be checked before
    // the number is used.
    v.channels.push_back({c.instrument != 0xFF, c.noteSemitone, c.noteOctave, c.instrument, c.volume, level, muted});
  }
  return v;
}

std::string noteText(const ChannelView& c) {
  // The semitone test keeps the index inside kNoteNames, and the octave must fit one digit.
  // Semitone 1 in octave 5 gives "C#5".
  if (!c.hasInstrument || c.semitone >= 12 || c.octave > 9) return "---";
  return std::string(kNoteNames[c.semitone]) + static_cast<char>('0' + c.octave);
}

namespace {

// The time played, and of how much when the length is known.
std::string timeText(const PlayerView& v) {
  // A negative length stands for an unknown one.
  if (v.lengthSeconds < 0) return clockText(v.elapsedSeconds);
  char text[48];
  std::snprintf(text, sizeof text, "%s/%s", clockText(v.elapsedSeconds).c_str(), clockText(v.lengthSeconds).c_str());
  return text;
}

}  // namespace

std::string drawHeader(const PlayerView& v) {
  char line[160];
  // The name is joined as a string, so a long one is not cut to the size of line.
  std::string out = "gf1play  " + v.songName;
  if (v.songs > 1 && v.song > 0) {
    std::snprintf(line, sizeof line, "  (song %u/%u)", v.song, v.songs);
    out += line;
  }
  out += "\n";
  std::snprintf(line, sizeof line, "order %3u/%-3u  pattern %3u  row %3u  speed %2u  BPM %3u  %s\n", v.order,
                v.songLength, v.pattern, v.row, v.speed, v.bpm, timeText(v).c_str());
  out += line;
  // The line break is written in any case, to keep the header at three lines.
  out += overridesLine(v) + "\n";
  return out;
}

std::string drawView(const PlayerView& v) {
  char line[160];
  std::string out = drawHeader(v);
  for (std::size_t k = 0; k < v.channels.size(); ++k) {
    const ChannelView& c = v.channels[k];
    // Levels above 64 draw a full meter; level 48 gives 24 characters.
    const int bars = std::min<int>(c.level, 64) * kMeterWidth / 64;
    std::string meter(static_cast<std::size_t>(bars), '#');
    meter.resize(kMeterWidth, ' ');
    char instrument[8] = " --";
    // Instruments are stored from 0 and shown from 1.
    if (c.hasInstrument) std::snprintf(instrument, sizeof instrument, "%3u", c.instrument + 1u);
    // Replaces five characters by five, so the meter keeps its width.
    if (c.muted) meter.replace(0, 5, "muted");
    std::snprintf(line, sizeof line, "%2zu%c %s  %s  %2u  |%s|\n", k + 1, c.muted ? 'M' : ' ', noteText(c).c_str(),
                  instrument, std::min<unsigned>(c.volume, 99), meter.c_str());
    out += line;
  }
  out += "\nspace pause  <- -> order  Home restart  +- volume  [] speed  {} BPM  r tempo\n"
         "1..0 mute  s separation  ";
  // The seek and song keys are listed only when the view says they work in this run.
  if (v.runKeys) out += ",. seek 10 s  P N song  ";
  out += "q quit\n";
  return out;
}

}  // namespace gf1play
