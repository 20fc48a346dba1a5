/*
 * Holds which live view is shown and where the pattern view starts, and draws the chosen one.
 * takeKey changes that state, and the next call of picture reads it.
 */
#include "views.h"

#include "gf1play/pattern_view.h"
#include "gf1play/player_view.h"

namespace gf1play {

LiveViews::LiveViews(LiveViewKind first, std::vector<SamplePlace> samples)
    : kind_(first), samples_(std::move(samples)) {}

bool LiveViews::takeKey(const Key& k) {
  if (k.name != KeyName::Char) return false;
  switch (k.ch) {
    case 'v':
    case '\t':
      // Steps from channels to pattern to card and back to channels.
      kind_ = kind_ == LiveViewKind::Channels  ? LiveViewKind::Pattern
              : kind_ == LiveViewKind::Pattern ? LiveViewKind::Card
                                               : LiveViewKind::Channels;
      return true;
    case '<':
      // The key counts as taken even at the edge where nothing moves, so the caller won't try it
      // as another command.
      if (firstChannel_ > 0) --firstChannel_;
      return true;
    case '>':
      // The picture brings it back when it passes the last full width.
      if (firstChannel_ + 1 < kChannels) ++firstChannel_;
      return true;
    default:
      return false;
  }
}

TextPicture LiveViews::picture(zv::Pc& pc, const Playback& playback, const PlayerView& header, TerminalSize size) {
  switch (kind_) {
    case LiveViewKind::Pattern: {
      // The window is asked for with half the terminal's lines: 12 on a 24-line screen.
      const PatternWindow w = takePatternWindow(pc.machine, playback.player(), size.lines / 2);
      return drawPattern(header, w, size.columns, size.lines, firstChannel_);
    }
    case LiveViewKind::Card:
      return drawCard(header, takeCardState(pc.machine, pc.gf1), samples_, size.columns, size.lines);
    case LiveViewKind::Channels:
      break;
  }
  TextPicture pic = TextPicture::fromText(drawView(header));
  // Gives the first line one style character for each byte of its text.
  if (!pic.lines.empty()) pic.lines.front().styles.assign(pic.lines.front().text.size(), static_cast<char>(Style::Title));
  pic.add("v the next view: pattern, card");
  return pic;
}

}  // namespace gf1play
