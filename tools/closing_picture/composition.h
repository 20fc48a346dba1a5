#pragma once
// The finished picture in full colour: the title in white, casting a soft
// shadow down and to the right onto the paper.
#include "lettering.h"
#include "raster.h"

namespace zv::closing_picture {

struct Composition {
  Image colour;
  Plane title;  // coverage of the white lettering
  TitleLayout layout;
};

Composition composeClosingPicture();

}  // namespace zv::closing_picture
