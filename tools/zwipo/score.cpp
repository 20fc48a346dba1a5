// zwipo - A minor, 128 BPM, four 16th-note rows to the beat, a 64-row pattern
// is four bars of one chord each.
//
//   intro      Am F C G   pluck arpeggio and pads fading in, pads widening
//   intro2     Am F C G   four to the floor, open hats, bass on the beat
//   verseA     Am F C G   octave bass, the lead's first phrase
//   verseB     Am F C E   answer, rising to the dominant
//   chorus1    F G Em Am  chip-style arpeggio chords under the lead
//   chorus2    Dm G C E
//   breakdown  Am F Dm E  no drums, trembling pads, long vibrato notes
//   build      F G        half a pattern: snare roll, tom drop, noise riser
//   verseA2    Am F C G   the first phrase an octave up
//   verseB, chorus1, chorusEnd (chorus2 jumping back to verseA)
#include "score.h"

#include <map>

#include "arranger.h"
#include "instruments.h"

namespace zv::zwipo {

namespace {

namespace ch {
constexpr int kick = 0;
constexpr int snare = 1;
constexpr int hats = 2;
constexpr int bass = 3;
constexpr int padLow = 4;
constexpr int padHigh = 5;
constexpr int lead = 6;
constexpr int arp = 7;
constexpr int count = 8;
}  // namespace ch

// Drum lanes: what each character of a drum track plays.
const Lane kickLane = {
    {'x', instrument::kick, "C-4"},
    {'g', instrument::kick, "C-4:v1C"},
    {'h', instrument::kick, "D-5:206"},  // toms: the kick pitched up, falling
    {'m', instrument::kick, "A-4:206"},
    {'l', instrument::kick, "E-4:206"},
};

const Lane snareLane = {
    {'x', instrument::snare, "C-4"},
    {'X', instrument::snare, "C-4:v40"},
    {'g', instrument::snare, "C-4:v0C"},
    {'d', instrument::snare, "C-4:v24:ED3"},  // lands half a row late
    {'r', instrument::snare, "C-4:v1C:E93"},  // roll: struck again every third tick
    {'R', instrument::snare, "C-4:v2C:E92"},
};

const Lane hatLane = {
    {'x', instrument::hats, "C-4:v24"},
    {'X', instrument::hats, "C-4:v34"},
    {'g', instrument::hats, "C-4:v12"},
    {'s', instrument::hats, "C-4:v1E:ED2"},  // swung: a third of a row late
    {'o', instrument::hats, "C-5:v2A"},      // open hat
    {'c', instrument::crash, "C-4"},
};

// Chord-following parts.
ChordTrack bass(std::string_view figure) { return {ch::bass, instrument::bass, "F-1", figure}; }
ChordTrack padLow() { return {ch::padLow, instrument::pad, "C-5", "L...............", "vp4"}; }
ChordTrack padHigh() { return {ch::padHigh, instrument::pad, "C-5", "H...............", "vpB"}; }
ChordTrack pluck(std::string_view figure) { return {ch::arp, instrument::pluck, "E-4", figure, "v1C"}; }
ChordTrack chipChords() { return {ch::arp, instrument::lead, "E-4", "a...............", "v12"}; }

const char* const tresillo = "1..5..8..5..3.5.";
const char* const fourToTheFloor = "x...x...x...x...";
const char* const backbeat = "....x.......x...";

Line lead(std::string_view text) { return {ch::lead, instrument::lead, text}; }

// The lead's phrases, one bar to a line.
constexpr std::string_view verseAMelody =
    "A-4 .   .   .   C-5 .   E-5 .   A-5 .   .   .   G-5 .   E-5 .   |"
    "F-5 .   .   .   .   .   E-5 .   C-5 .   .   .   A-4 .   C-5 .   |"
    "E-5 .   .   .   G-5 .   .   .   C-6 .   .   .   B-5 .   G-5 .   |"
    "D-5 .   .   .   453 453 453 453 B-4 .   .   .   G-4 .   ==  .   ";

constexpr std::string_view verseBMelody =
    "A-4 .   .   .   C-5 .   E-5 .   A-5 .   .   .   B-5 .   C-6 .   |"
    "C-6 .   .   .   A-5 .   .   .   F-5 .   .   .   A-5 .   C-6 .   |"
    "G-5 .   .   .   E-5 .   .   .   C-5 .   .   .   E-5 .   G-5 .   |"
    "G#5 .   .   .   .   .   .   .   B-5:302 302 302 302 302 453 453 453";

constexpr std::string_view chorus1Melody =
    "C-6 .   .   .   .   .   A-5 .   C-6 .   .   .   D-6 .   C-6 .   |"
    "B-5 .   .   .   .   .   G-5 .   D-5 .   .   .   G-5 .   B-5 .   |"
    "B-5 .   .   .   .   .   .   .   G-5 .   .   .   E-5 .   G-5 .   |"
    "A-5 .   .   .   .   .   .   .   453 453 453 453 453 453 ==  .   ";

constexpr std::string_view chorus2Melody =
    "A-5 .   .   .   F-5 .   D-5 .   F-5 .   A-5 .   D-6 .   C-6 .   |"
    "B-5 .   .   .   .   .   G-5 .   D-5 .   .   .   B-4 .   D-5 .   |"
    "E-5 .   .   .   G-5 .   C-6 .   .   .   .   .   B-5 .   A-5 .   |"
    "G#5 .   .   .   .   .   .   .   453 453 453 453 E-5 .   B-4 .   ";

constexpr std::string_view breakdownMelody =
    "E-5 .   .   .   .   .   .   .   443 443 443 443 C-5 .   D-5 .   |"
    "C-5 .   .   .   .   .   .   .   443 443 443 443 A-4 .   C-5 .   |"
    "D-5 .   .   .   .   .   F-5 .   .   .   A-5 .   443 443 443 443 |"
    "G#5 .   .   .   .   .   .   .   453 453 453 453 ==  .   .   .   ";

constexpr std::string_view verseA2Melody =
    "E-5 .   A-5 .   C-6 .   .   .   A-5 .   .   .   G-5 .   E-5 .   |"
    "F-5 .   A-5 .   C-6 .   .   .   A-5 .   .   .   F-5 .   A-5 .   |"
    "G-5 .   C-6 .   E-6 .   .   .   .   .   D-6 .   C-6 .   B-5 .   |"
    "B-5 .   .   .   .   .   .   .   453 453 453 453 D-6:301 301 301 301";

PatternScore intro() {
  return {
      .name = "intro",
      .chords = "Am F C G",
      .drums = {{ch::hats, &hatLane, "................|................|x...x...x...x...|x.x.x.x.x.x.x.o."},
                {ch::kick, &kickLane, "................|................|................|x.......x...x.x."}},
      .parts = {padLow(), padHigh(), pluck(tresillo),
                bass("................|................|1.............=.|1.............=.")},
      .lines = {},
      .patches = {// the pads fade in over the first bar, then open out to both sides on every chord
                  {ch::padLow, "0", "v08"},
                  {ch::padHigh, "0", "v08"},
                  {ch::padLow, "1-15", "A10"},
                  {ch::padHigh, "1-15", "A10"},
                  {ch::padLow, "16,32,48", "vp8"},
                  {ch::padHigh, "16,32,48", "vp8"},
                  {ch::padLow, "17-31,33-47,49-63", "P01"},
                  {ch::padHigh, "17-31,33-47,49-63", "P10"}},
  };
}

PatternScore intro2() {
  return {
      .name = "intro2",
      .chords = "Am F C G",
      .drums = {{ch::kick, &kickLane, "x...x...x...x...|x...x...x...x...|x...x...x...x...|x...x...x.x.x.xx"},
                {ch::snare, &snareLane, "................|....x.......x...|....x.......x...|....x.......x.gg"},
                {ch::hats, &hatLane, "c.o...o...o...o.|..o...o...o...o.|..o...o...o...o.|..o...o...o.o.oo"}},
      .parts = {padLow(), padHigh(), pluck(tresillo), bass("1...1...1...1...")},
  };
}

PatternScore verseA() {
  return {
      .name = "verseA",
      .chords = "Am F C G",
      .drums = {{ch::kick, &kickLane, fourToTheFloor},
                {ch::snare, &snareLane, "....x.......x...|....x.......x...|....x.......x...|....x.......x.gd"},
                {ch::hats, &hatLane, "x.o.x.o.x.o.x.os"}},
      .parts = {padLow(), padHigh(), pluck(tresillo), bass("1.8.1.8.1.8.5.8.")},
      .lines = {lead(verseAMelody)},
  };
}

PatternScore verseB() {
  return {
      .name = "verseB",
      .chords = "Am F C E",
      .drums = {{ch::kick, &kickLane, fourToTheFloor},
                {ch::snare, &snareLane, "....x.......x...|....x.......x...|....x.......x...|....x...x.x.xxXX"},
                {ch::hats, &hatLane, "x.o.x.o.x.o.x.os|x.o.x.o.x.o.x.os|x.o.x.o.x.o.x.os|x.o.x.o.x.o.o.o."}},
      .parts = {padLow(), padHigh(), pluck(tresillo), bass("1.8.1.8.1.8.5.8.")},
      .lines = {lead(verseBMelody)},
  };
}

PatternScore chorus(std::string_view name, std::string_view chords, std::string_view melody, std::string_view fill) {
  return {
      .name = name,
      .chords = chords,
      .drums = {{ch::kick, &kickLane, fourToTheFloor},
                {ch::snare, &snareLane, fill},
                {ch::hats, &hatLane, "c.oxx.oxx.oxx.ox|x.oxx.oxx.oxx.ox|x.oxx.oxx.oxx.ox|x.oxx.oxx.oxx.ox"}},
      .parts = {padLow(), padHigh(), chipChords(), bass("1.81.81.81.81.8.")},
      .lines = {lead(melody)},
  };
}

PatternScore breakdown() {
  return {
      .name = "breakdown",
      .chords = "Am F Dm E",
      .drums = {{ch::snare, &snareLane, "................|................|................|........x...x.xx"},
                {ch::hats, &hatLane, "c...............|g...g...g...g...|g...g...g...g...|g.g.g.g.g.g.g.g."}},
      .parts = {padLow(), padHigh(), pluck("1.......5......."), bass("1.............=.")},
      .lines = {lead(breakdownMelody)},
      .patches = {{ch::padLow, "0-63", "726"}, {ch::padHigh, "0-63", "726"}},
  };
}

// Two bars only: the pattern break on its last row goes on to the next order.
PatternScore build() {
  return {
      .name = "build",
      .chords = "F G",
      .drums = {{ch::kick, &kickLane, "x...x...x...x...|x.......h.h.m.l.|................|................"},
                {ch::snare, &snareLane, "....x.......x...|x.x.x.x.rrrrRRRR|................|................"},
                {ch::hats, &hatLane, "x.x.x.x.x.x.x.x.|xxxxxxxxXXXXXXXX|................|................"}},
      .parts = {padLow(), padHigh(), bass("1.1.1.1.1.1.1.1.")},
      .lines = {{ch::arp, instrument::riser, "C-4:v08 .  .  .  .  .  .  .  .  .  .  .  .  .  .  ."}},
      .patches = {{ch::arp, "1-31", "102:vu2"},  // noise rising 20 semitones while it swells
                  {ch::lead, "31", "D00"}},
  };
}

PatternScore verseA2() {
  return {
      .name = "verseA2",
      .chords = "Am F C G",
      .drums = {{ch::kick, &kickLane, fourToTheFloor},
                {ch::snare, &snareLane, "....x.......x...|....x.......x...|....x.......x...|....x.......x.gd"},
                {ch::hats, &hatLane, "c.o.x.o.x.o.x.os|x.o.x.o.x.o.x.os|x.o.x.o.x.o.x.os|x.o.x.o.x.o.x.os"}},
      .parts = {padLow(), padHigh(), pluck(tresillo), bass("1.8.1.8.1.8.5.8.")},
      .lines = {lead(verseA2Melody)},
  };
}

constexpr std::string_view chorusFill = "....x......gx..g|....x......gx..g|....x......gx..g|....x.......xxXX";
constexpr std::string_view chorusGhosts = "....x......gx..g";

std::vector<PatternScore> patterns() {
  PatternScore ending = chorus("chorusEnd", "Dm G C E", chorus2Melody, chorusFill);
  ending.patches.push_back({ch::kick, "63", "B02"});  // back to verseA: the song loops from there
  return {
      intro(),
      intro2(),
      verseA(),
      verseB(),
      chorus("chorus1", "F G Em Am", chorus1Melody, chorusGhosts),
      chorus("chorus2", "Dm G C E", chorus2Melody, chorusFill),
      breakdown(),
      build(),
      verseA2(),
      ending,
  };
}

constexpr std::string_view orderList[] = {
    "intro", "intro2", "verseA", "verseB", "chorus1", "chorus2", "breakdown", "build",
    "verseA2", "verseB", "chorus1", "chorusEnd",
};
constexpr int loopOrder = 2;  // verseA, where the position jump at the end leads

}  // namespace

Song composeSong(std::vector<std::string>& errors) {
  Song song;
  song.name = "zwipo";
  song.tracker = "zwipo score tool";
  song.channels = ch::count;
  song.speed = 6;
  song.bpm = 128;
  song.restartPosition = loopOrder;
  song.linearFrequencies = true;
  std::map<std::string_view, std::uint8_t> index;
  for (const PatternScore& p : patterns()) {
    index[p.name] = static_cast<std::uint8_t>(song.patterns.size());
    song.patterns.push_back(arrange(p, ch::count, errors));
  }
  for (std::string_view name : orderList) {
    auto it = index.find(name);
    if (it == index.end())
      errors.push_back("order list names unknown pattern " + std::string(name));
    else
      song.order.push_back(it->second);
  }
  song.instruments = makeInstruments();
  return song;
}

}  // namespace zv::zwipo
