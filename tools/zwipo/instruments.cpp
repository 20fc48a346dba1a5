#include "instruments.h"

#include "synth.h"

namespace zv::zwipo {

namespace {

struct EnvelopeShape {
  std::vector<EnvelopePoint> points;
  std::optional<int> sustain = std::nullopt;
  std::optional<int> loopStart = std::nullopt;
  std::optional<int> loopEnd = std::nullopt;
};

Envelope envelope(EnvelopeShape shape) {
  return Envelope{true, std::move(shape.points), shape.sustain, shape.loopStart, shape.loopEnd};
}

Sample voiced(Sample s, std::uint8_t volume, std::uint8_t panning) {
  s.volume = volume;
  s.panning = panning;
  return s;
}

Instrument single(const char* name, Sample s) {
  Instrument in;
  in.name = name;
  in.samples.push_back(std::move(s));
  return in;
}

Instrument hats() {
  Instrument in;
  in.name = "hats";
  in.samples = {voiced(closedHatSample(), 40, 168), voiced(openHatSample(), 40, 168)};
  in.samples[1].relativeNote = static_cast<std::int8_t>(in.samples[1].relativeNote - 12);  // at its own rate on C-5
  for (std::size_t note = 60; note < in.keymap.size(); ++note) in.keymap[note] = 1;  // C-5 and up: open
  return in;
}

// Sustains at a level while the key is held and drops to silence within
// ten ticks after key-off.
Instrument bass() {
  Instrument in = single("bass", voiced(bassSample(), 44, 128));
  in.volumeEnvelope = envelope({{{0, 64}, {4, 56}, {24, 46}, {34, 0}}, 2});
  in.fadeout = 0x800;
  return in;
}

// A soft swell with a long release; the panning envelope circles slowly
// between left and right, and a delayed vibrato widens held chords.
Instrument pad() {
  Instrument in = single("pad", voiced(padSample(), 34, 128));
  in.volumeEnvelope = envelope({{{0, 12}, {8, 56}, {40, 46}, {100, 0}}, 2});
  in.panningEnvelope = envelope({{{0, 32}, {48, 44}, {96, 20}, {144, 32}}, std::nullopt, 0, 3});
  in.vibrato = {0, 48, 3, 10};
  in.fadeout = 0x300;
  return in;
}

// Attack, then a gentle swell that loops once per beat at 128 BPM; vibrato
// creeps in on long notes.
Instrument lead() {
  Instrument in = single("lead", voiced(leadSample(), 60, 128));
  in.volumeEnvelope = envelope({{{0, 0}, {2, 64}, {12, 50}, {24, 42}, {36, 50}}, std::nullopt, 2, 4});
  in.vibrato = {0, 64, 4, 16};
  in.fadeout = 0x600;
  return in;
}

// The string decays by itself; the panning envelope sweeps each note in from
// the left and holds there.
Instrument pluck() {
  Instrument in = single("pluck", voiced(pluckSample(), 40, 96));
  in.panningEnvelope = envelope({{{0, 18}, {6, 32}}, 1});
  in.fadeout = 0x400;
  return in;
}

Instrument crash() {
  Instrument in = single("crash", voiced(crashSample(), 36, 150));
  in.volumeEnvelope = envelope({{{0, 64}, {4, 46}, {30, 24}, {90, 8}, {160, 0}}});
  in.fadeout = 0x100;
  return in;
}

// Full level while held, gone a quarter of a second after key-off.
Instrument riser() {
  Instrument in = single("riser", voiced(riserSample(), 40, 128));
  in.volumeEnvelope = envelope({{{0, 64}, {12, 0}}, 0});
  in.fadeout = 0x200;
  return in;
}

}  // namespace

std::vector<Instrument> makeInstruments() {
  return {
      single("kick", voiced(kickSample(), 64, 128)),
      single("snare", voiced(snareSample(), 48, 120)),
      hats(),
      bass(),
      pad(),
      lead(),
      pluck(),
      crash(),
      riser(),
  };
}

}  // namespace zv::zwipo
