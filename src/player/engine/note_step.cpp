/*
 * Applies a row's note, instrument and volume bytes to a channel. The note byte is taken first
 * because the keymap picks the sample by note; the sample is copied next because its relative note
 * and period factor set the pitch; only then does the note start. The volume byte comes last and
 * overrides the volumes set before it. The steps hand their results on through ChannelState, and a
 * started note leaves a voice command there.
 */
#include "player/engine/note_step.h"

#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/engine/level_meters.h"
#include "player/engine/pitch.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint16_t kFullFade = 0x8000;

// Volume 0 and no card addresses: the voice plays nothing.
void silence(ChannelState& c) {
  c.volume = c.baseVolume = 0;
  c.voiceStart = c.voiceEnd = c.voiceLoop = 0;
  c.loopMode = 0;
  c.periodFactor = kNeutralPeriodFactor;
}

// While this holds, chooseSample leaves the channel's addresses, loop and period factor alone, so
// the slide goes on with the sample already loaded.
bool portaKeepsSample(const ModulePlayer& p, const ChannelState& c) {
  return p.song.portaKeepsSample == 1 && c.portaActive == 1;
}

void takeNoteByte(ChannelState& c) {
  if (c.rowNote < kKeyOff) {
    c.noteOctave = c.rowNote >> 4;
    c.noteSemitone = c.rowNote & 0x0F;
    c.notePending = 1;
  } else if (c.rowNote == kKeyOff) {
    c.keyOff = 1;
    // A sweep still under way starts over at key off; a finished one stays finished.
    if (c.autoVibSweepPos != kSweepDone) c.autoVibSweepPos = 0;
  }
}

void takeInstrumentByte(ChannelState& c) {
  // Saved before the overwrite so that chooseSample can go back to it when the new number leads to
  // no instrument.
  c.prevInstrument = c.instrument;
  c.instrument = c.rowInstrument;
  c.fadeoutVolume = kFullFade;
  c.autoVibSweepPos = 0;
  c.autoVibPhase = 0;
  c.volEnv.pos = 0;
  c.volEnv.point = 0;
  c.panEnv.pos = 0;
  c.panEnv.point = 0;
  // A key off on the same row must survive: takeNoteByte has already set it.
  if (c.rowNote != kKeyOff) c.keyOff = 0;
}

std::uint8_t keymapSample(const EnvelopeBlock& block, const ChannelState& c) {
  // Uses the note as written, before the sample's transposition. Octave 4, semitone 9 is entry 57;
  // notes past the keymap use its last entry.
  const std::size_t note = std::size_t{c.noteOctave} * 12 + c.noteSemitone;
  return block.sampleForNote(std::min(note, kKeymapNotes - 1));
}

void copyEnvelopes(ChannelState& c, const EnvelopeBlock& b) {
  c.autoVibTable = autoVibWaveform(b.autoVibType);
  c.autoVibSweep = b.autoVibSweep;
  c.autoVibDepth = b.autoVibDepth;
  c.autoVibRate = b.autoVibRate;
  c.fadeoutRate = b.fadeout;
  c.volEnv.shape = b.volEnv;
  c.volEnv.value = b.volEnv.y[0];
  c.panEnv.shape = b.panEnv;
  c.panEnv.value = b.panEnv.y[0];
}

void copySample(ChannelState& c, const SampleRecord& s, bool instrumentNamed) {
  // A note without an instrument byte keeps the channel's volume, even if the keymap picks another
  // sample.
  if (instrumentNamed) c.volume = c.baseVolume = c.sampleVolume = s.defaultVolume;
  c.voiceStart = c.voiceEnd = c.voiceLoop = s.cardAddress;
  c.sampleEnd = s.sampleEnd;
  c.voiceEnd += s.sampleEnd;
  c.voiceLoop += s.loopStart;
  c.periodFactor = s.periodFactor;
  c.loopMode = s.loopMode;
  c.samplePan = s.samplePan;
  c.relSemitone = s.relativeNote & 0x0F;
  // The high nibble is a signed octave, the low one a semitone counted up from it: 0xF5 is octave
  // -1, semitone 5, or 7 semitones down.
  c.relOctave = static_cast<std::int8_t>(static_cast<std::int8_t>(s.relativeNote) >> 4);
  c.is16Bit = s.sampleWidth == kWidth16 ? 1 : 0;
  if (c.hasEnvelopes) c.pan = c.samplePan;
  // Converted only after the end and loop offsets, which count bytes, have been added to the byte
  // address.
  if (c.is16Bit) {
    c.voiceStart = cardAddress16(c.voiceStart);
    c.voiceEnd = cardAddress16(c.voiceEnd);
    c.voiceLoop = cardAddress16(c.voiceLoop);
  }
}

// Steps 3 to 5: the instrument's sample for the channel's note, its data
// copied into the channel.
void chooseSample(ModulePlayer& p, ChannelState& c, bool instrumentNamed) {
  const Memory& memory = p.machine.memory();
  const std::uint32_t head = instrumentAddress(p.song, c.instrument);
  if (head == 0) {  // no such instrument (or a null reference)
    c.instrument = c.prevInstrument;
    if (portaKeepsSample(p, c)) {
      c.volume = c.baseVolume = c.sampleVolume;
    } else {
      silence(c);
      c.hasEnvelopes = 0;
    }
    return;
  }
  const InstrumentRecord ins = readInstrumentHead(memory, head);
  c.hasEnvelopes = ins.hasEnvelopes;
  // An instrument without samples is stored as its head alone: nothing
  // behind it is read.
  const std::uint32_t blockAt = envelopeBlockAddress(head, ins);
  EnvelopeBlock block;
  if (blockAt != 0) block = readEnvelopeBlock(memory, blockAt);
  const std::uint8_t number = (ins.hasEnvelopes && ins.sampleCount && blockAt) ? keymapSample(block, c) : 0;
  c.sample = number;
  if (portaKeepsSample(p, c)) {
    c.volume = c.baseVolume = c.sampleVolume;
    return;
  }
  const std::uint32_t sampleAt = sampleRecordAddress(head, ins, number);
  if (sampleAt == 0) {
    silence(c);
    return;
  }
  const SampleRecord sample = readSampleRecord(memory, sampleAt);
  // A sample that found no room in card memory has no data there; its
  // address lies past the card's memory, which the voice's 20 address bits
  // would wrap to whatever sits at address 0. It plays as a missing sample.
  if (sample.cardAddress >= kCardMemorySize) {
    silence(c);
    return;
  }
  // Copied only once the sample is known to be playable; the paths that return earlier leave the
  // channel's envelope shapes as they were.
  if (c.hasEnvelopes && blockAt) copyEnvelopes(c, block);
  copySample(c, sample, instrumentNamed);
}

void startNote(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  // Brings the level back after effects that changed only volume, such as a note cut.
  c.volume = c.baseVolume;
  c.vibratoPhase = 0;
  c.tremoloPhase = 0;
  catchUpChannel(p, k);
  c.noteStarted = 1;
  c.levelClock = 0;
  c.pitchFine = 0;
  const NotePitch pitch = transposeUp({c.noteSemitone, c.noteOctave}, c.relSemitone, c.relOctave);
  c.pitchSemitone = pitch.semitone;
  c.pitchOctave = pitch.octave;
  c.period = periodOf(c.periodFactor, c.pitchSemitone, 0, c.pitchOctave);
  if (c.period < p.song.minPeriod) {
    c.period = p.song.minPeriod;
    noteFromPeriod(p, k);
  }
  if (c.period > p.song.maxPeriod) {
    c.period = p.song.maxPeriod;
    noteFromPeriod(p, k);
  }
  // Set after the period limits, so that a later tone portamento without a new note aims at the
  // pitch really played. In linear mode octave 4, semitone 9 gives (48 + 9) * 64 = 3648, the scale
  // tonePortaStep compares in.
  c.portaTarget = p.song.linearFrequencies ? (std::uint32_t{c.pitchOctave} * 12 + c.pitchSemitone) * 64 : c.period;
  c.frequency = frequencyOf(p.state.frequencyConstant, c.period);
  c.voiceCommand = kVoiceLoadAndStart;
}

}  // namespace

std::uint8_t autoVibWaveform(std::uint8_t autoVibType) {
  switch (autoVibType) {
    case 1: return kWaveSquare;
    case 2: return kWaveRampUp;
    case 3: return kWaveRampDown;
    default: return kWaveSine;
  }
}

void rowNoteStep(ModulePlayer& p, std::size_t k) {
  ChannelState& c = p.channels[k];
  const bool noteDelay = c.effect == fx::kNoteDelay;
  // Under a tone portamento the note is only a target, and under a note delay noteDelayStart takes
  // it from rowNote on a later tick; neither may start it here.
  if (c.portaActive != 1 && !noteDelay) takeNoteByte(c);
  const bool instrumentNamed = c.rowInstrument != kNoInstrument;
  if (instrumentNamed) takeInstrumentByte(c);
  // A note alone also gets here, since the keymap may give it a different sample of the same
  // instrument.
  if (instrumentNamed || c.notePending == 1) chooseSample(p, c, instrumentNamed);
  if (c.notePending == 1) startNote(p, k);
  if (c.rowVolume <= kTopSetVolume && !noteDelay) c.volume = c.baseVolume = c.rowVolume;
}

}  // namespace zv::player
