/*
 * Gathers one voice's stereo samples in memory and writes them out as a WAV file at the end. The
 * constructor turns the synth's voice capture on, pump() appends each new stretch to samples_, and
 * finish() pumps once more before writing.
 */
#include "voice_wav.h"

#include <fstream>
#include <stdexcept>

#include "platform/gf1/gf1_synth.h"
#include "platform/host/wav_image.h"

namespace gf1play {
namespace {

// Ten seconds at the fastest output rate: more than a pump's stretch.
constexpr std::size_t kKeptFrames = 441'000;

}  // namespace

VoiceWav::VoiceWav(zv::Gf1& card, int voice, const std::string& path)
    : card_(card), voice_(voice), rate_(static_cast<int>(card.outputRateMilliHz() / 1000)), file_(path) {
  std::vector<std::int16_t> before;
  // Drained before capture starts, so earlier sound stays out of the file.
  card_.synth().drain(before);
  card_.synth().setVoiceCapture(kKeptFrames);
}

VoiceWav::~VoiceWav() { card_.synth().setVoiceCapture(0); }

void VoiceWav::pump() {
  taken_.clear();
  const std::size_t each = card_.synth().takeVoiceCapture(taken_);
  // Voices lie one after another, each * 2 values apiece: with 100 frames, voice 3 starts at 600.
  const auto from = taken_.begin() + static_cast<std::ptrdiff_t>(each * 2 * static_cast<std::size_t>(voice_));
  samples_.insert(samples_.end(), from, from + static_cast<std::ptrdiff_t>(each * 2));
  // The mix goes nowhere: its ring only drops what it cannot hold.
  taken_.clear();
  card_.synth().drain(taken_);
}

void VoiceWav::finish() {
  pump();
  const auto dataBytes = static_cast<std::int64_t>(samples_.size()) * 2;
  // Checked in 64 bits, before the size is narrowed for the header.
  if (dataBytes > zv::host::kMaxWavDataBytes) throw std::runtime_error("the sound is too long for a WAV file");
  std::vector<std::uint8_t> bytes;
  const auto header = zv::host::wavHeader(rate_, static_cast<std::uint32_t>(dataBytes));
  bytes.assign(header.begin(), header.end());
  zv::host::appendWavSamples(bytes, samples_);
  std::ofstream out(file_.path(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes, so a late write error shows before commit().
  out.close();
  if (!out) throw std::runtime_error(file_.target() + ": cannot be written");
  file_.commit();
}

}  // namespace gf1play
