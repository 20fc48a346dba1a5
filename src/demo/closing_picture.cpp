// The closing picture: decoded from the program's own memory into the draw
// buffer, with its palette set at once, then shown at the next retrace.
#include "assets/closing_picture.h"
#include "demo/demo.h"
#include "demo/pcx_decoder.h"

namespace zv::demo {

void ShowClosingPicture(Demo& demo) {
  const std::span<const std::uint8_t> picture(assets::kClosingPicture, assets::kClosingPictureSize);
  DecodePcx(demo, picture, demo.drawBuffer, kScreenBufferSize - 1);
  demo.screen.WaitRetrace();
  demo.screen.CopyBuffer(demo.drawBuffer, FarPtr{0xA000, 0}, kScreenBufferSize);
}

}  // namespace zv::demo
