#pragma once
// What the page shows of the card at work, read from the emulated card
// itself: each voice's own sound before the mix for the scopes, the voices'
// registers (where each one reads, its frequency value and volume), the
// active voices and their output rate, and where the song's samples lie in
// card memory.
#include <cstdint>
#include <vector>

#include "gf1play/song_report.h"
#include "platform/pc.h"

namespace zv::web {

// A voice's numbers as the page gets them, in this order.
enum VoiceField : int {
  kReadingAt,    // the byte of card memory the voice reads now
  kFrequency,    // register 01h
  kVolume,       // the 12-bit volume of register 09h
  kControl,      // register 00h
  kPan,          // register 0Ch
  kVoiceFields,
};

class CardWatch {
 public:
  // The voices of the song's channels (channel n plays on voice n); keeps
  // their sound from the card's next sample on.
  CardWatch(Pc& pc, int channels);
  ~CardWatch();
  CardWatch(const CardWatch&) = delete;
  CardWatch& operator=(const CardWatch&) = delete;

  // The voices' sound since the last call, to the scopes.
  void sendScopes();
  // The voices' registers now, to the card's picture, with the song's
  // muted channels (bit n: channel n).
  void sendVoices(std::uint32_t mutedChannels);

 private:
  Pc& pc_;
  int channels_;
  std::vector<std::int16_t> frames_;
  std::vector<std::int32_t> fields_;
};

// The places of the report's samples in card memory, in the report's order
// (those that found no room left out).
void sendPlaces(const gf1play::SongReport& report);

}  // namespace zv::web
