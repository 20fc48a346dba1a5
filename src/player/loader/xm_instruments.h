#pragma once
// The XM instruments: their headers into InstrumentRecords with envelope
// blocks, their sample headers into SampleRecords placed in card memory, and
// their delta-coded sample data into card memory.
#include <cstdint>

namespace zv::player {

struct ModulePlayer;

// Reads count instruments from the current file position into a new
// InstrumentStore. False when the conversion must stop (its status is set).
bool convertXmInstruments(ModulePlayer& player, std::uint16_t count);

}  // namespace zv::player
