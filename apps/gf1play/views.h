#pragma once
// The terminal's views of a playing song and the keys that choose them:
// v (or Tab) the next view (channels, pattern, card), < and > the first
// channel the pattern view shows.
#include <string>
#include <vector>

#include "gf1play/card_view.h"
#include "gf1play/control.h"
#include "gf1play/playback.h"
#include "gf1play/run_options.h"
#include "gf1play/text_picture.h"
#include "live_view.h"
#include "platform/pc.h"

namespace gf1play {

class LiveViews {
 public:
  LiveViews(LiveViewKind first, std::vector<SamplePlace> samples);

  // Takes a key that belongs to the views; false for any other.
  bool takeKey(const Key& k);
  // The view chosen, under header (the song's position, tempo and time).
  TextPicture picture(zv::Pc& pc, const Playback& playback, const PlayerView& header, TerminalSize size);

 private:
  LiveViewKind kind_;
  std::vector<SamplePlace> samples_;
  unsigned firstChannel_ = 0;
};

}  // namespace gf1play
