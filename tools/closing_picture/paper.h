#pragma once
// The background: a sheet of brown wrapping paper that was crumpled into a
// ball and flattened out again, lit from the upper left.
#include "raster.h"

namespace zv::closing_picture {

Image makePaper();

}  // namespace zv::closing_picture
