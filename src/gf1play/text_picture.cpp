/*
 * Builds pictures line by line, with put adding one style byte for each character so that text and
 * styles keep equal lengths.
 */
#include "gf1play/text_picture.h"

namespace gf1play {

void PictureLine::put(std::string_view s, Style style) {
  text.append(s);
  styles.append(s.size(), static_cast<char>(style));
}

void PictureLine::markCursorRow() {
  // Setting the bit with OR keeps the style below it: Note, 3, becomes 0x83.
  for (char& s : styles) s = static_cast<char>(static_cast<std::uint8_t>(s) | kCursorRow);
}

// The reference holds only until lines next grows.
PictureLine& TextPicture::add(std::string_view text, Style style) {
  lines.emplace_back();
  lines.back().put(text, style);
  return lines.back();
}

TextPicture TextPicture::fromText(std::string_view text) {
  TextPicture p;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    p.add(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return p;
}

std::string TextPicture::text() const {
  std::string out;
  for (const PictureLine& l : lines) {
    out += l.text;
    out += '\n';
  }
  return out;
}

}  // namespace gf1play
