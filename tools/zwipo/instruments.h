// The song's instruments: synthesised samples with their envelopes,
// auto-vibrato, fadeout, volume and panning.
#pragma once

#include <cstdint>
#include <vector>

#include "xm_writer.h"

namespace zv::zwipo {

// Instrument numbers as the pattern cells name them (1-based).
namespace instrument {
constexpr std::uint8_t kick = 1;
constexpr std::uint8_t snare = 2;
constexpr std::uint8_t hats = 3;  // closed below C-5, open from C-5
constexpr std::uint8_t bass = 4;
constexpr std::uint8_t pad = 5;
constexpr std::uint8_t lead = 6;
constexpr std::uint8_t pluck = 7;
constexpr std::uint8_t crash = 8;
constexpr std::uint8_t riser = 9;
}  // namespace instrument

std::vector<Instrument> makeInstruments();

}  // namespace zv::zwipo
