#pragma once
// The card view: the GF1 at work, read from the emulated card's registers
// (not from the player's records): the active voices and the output rate, a
// line per voice (current address, loop bounds, loop mode and direction,
// 8 or 16 bit, frequency value, volume with a bar), and a map of the card's
// memory with the samples where the load placed them and the voices where
// they read.
#include <cstdint>
#include <vector>

#include "gf1play/player_view.h"
#include "gf1play/song_report.h"
#include "gf1play/text_picture.h"
#include "platform/gf1/gf1.h"

namespace gf1play {

struct CardState {
  int activeVoices = 14;
  std::int64_t outputRateMilliHz = 0;
  bool running = false;
  std::vector<zv::Gf1Voice> voices;  // the active ones
};

// The card as it stands now: its voices brought up to the machine's clock
// first, so the addresses are where playback is.
CardState takeCardState(zv::Machine& machine, zv::Gf1& card);

// A sample's bytes in card memory.
struct SamplePlace {
  std::uint32_t address = 0;
  std::uint32_t bytes = 0;
  std::uint16_t instrument = 0;  // from 1, as --info counts
  std::uint16_t sample = 0;      // from 1
};

// Where the load put each sample (those it found room for).
std::vector<SamplePlace> samplePlaces(const SongReport& song);

// The DRAM byte a voice reads at address (a byte address of the voice's
// registers): 16-bit voices address words within their 256 KB bank.
std::uint32_t dramByte(std::uint32_t address, bool wide);

// The picture in `width` x `height`: the header's first two lines, the card's
// line, as many voice lines as leave room for the map, the map, the keys.
TextPicture drawCard(const PlayerView& header, const CardState& card, const std::vector<SamplePlace>& samples,
                     unsigned width, unsigned height);

}  // namespace gf1play
