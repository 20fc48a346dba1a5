#pragma once
// The seven fixed texts the scenes show, as the program's length-prefixed
// strings: the length is the view's size, characters are numbered from 1.
// Character code 254 is the small filled square of the PC character set.
#include <array>
#include <cstdint>
#include <string_view>

namespace zv::demo {

inline constexpr std::array<std::string_view, 7> kSceneTexts = {
    // slots 0 to 4: the scroller of scene 1, shown one after the other
    " \xFE THE GRONTSVAPEL POSSE PRESENTS ........ ZORVELPANTIK! \xFE Code by Vrek Lomp and Zalt, Music by "
    "Morpix \xFE",
    " ",
    " ",
    "                                              ",
    " ",
    // slot 5: the zoom-letter scene
    "ZORVELPANTIKS ZIJN GEEN TOSTI-IJZERS!  ",
    // slot 6: the film scene's caption
    "Eet een boterham, vers uit de ZORVELPANTIK!    ",
};

static_assert(kSceneTexts[0].size() == 104 && kSceneTexts[3].size() == 46);
static_assert(kSceneTexts[5].size() == 39 && kSceneTexts[6].size() == 47);

// Character number i (1 = first) of a text as its code.
constexpr std::uint8_t textCharacter(std::string_view text, std::uint16_t i) {
  return static_cast<std::uint8_t>(text[i - 1u]);
}

}  // namespace zv::demo
