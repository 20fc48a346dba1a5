#pragma once
// A look at a stored frame as the demo puts it on screen: the palette shown
// as its negative, every pixel two columns wide and three scan lines tall.
#include <string>

#include "film_file.h"

namespace zv::film {

bool writePreviewPng(const std::string& path, const FrameBytes& frame);

}  // namespace zv::film
