#pragma once
// The title lettering: a geometric sans-serif drawn from strokes, one shape
// per letter the title needs.
#include <string_view>

#include "raster.h"

namespace zv::closing_picture {

// Baseline and x-height of the title in picture rows, and its extent.
struct TitleLayout {
  int left, right;            // first column and one past the last
  int baseline;               // row just below the letters' feet
  int top, bottom;            // ascender top and descender bottom rows
};

inline constexpr std::string_view kTitleText = "-- zorvelpantik --";

// How much of each picture pixel the title covers (0..1), and where it lies.
Plane titleCoverage(TitleLayout& layout);

}  // namespace zv::closing_picture
