// libFuzzer target: the library's C API on arbitrary module bytes. A load
// from memory, then, when it loaded, the report, a second of frames in
// pieces, a seek and every channel's and voice's state; whatever the bytes,
// each call returns a code and the handle is released whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gf1play/gf1play.h"

namespace {

template <class T>
T sized() {
  T t{};
  t.struct_size = sizeof t;
  return t;
}

void play(gf1play_player* p) {
  char text[256];
  if (gf1play_info_text(p, text, sizeof text) < 0) std::abort();
  auto info = sized<gf1play_info>();
  if (gf1play_get_info(p, &info) != GF1PLAY_OK) std::abort();
  for (int i = 0; i < info.instruments; ++i) {
    auto ins = sized<gf1play_instrument>();
    if (gf1play_get_instrument(p, i, &ins) != GF1PLAY_OK) std::abort();
    for (int s = 0; s < ins.samples; ++s) {
      auto smp = sized<gf1play_sample>();
      if (gf1play_get_sample(p, i, s, &smp) != GF1PLAY_OK) std::abort();
    }
  }
  std::vector<std::int16_t> frames(2 * 4410);
  for (int k = 0; k < 5; ++k) {
    if (gf1play_render(p, frames.data(), 4410) < 0) std::abort();
  }
  gf1play_seek_order(p, info.orders > 1 ? 1 : 0, 3);
  if (gf1play_render(p, frames.data(), 4410) < 0) std::abort();
  for (int c = 0; c < GF1PLAY_CHANNELS; ++c) {
    auto ch = sized<gf1play_channel>();
    auto v = sized<gf1play_voice>();
    if (gf1play_get_channel(p, c, &ch) != GF1PLAY_OK || gf1play_get_voice(p, c, &v) != GF1PLAY_OK) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gf1play_player* p = nullptr;
  if (gf1play_create(&p) != GF1PLAY_OK) std::abort();
  gf1play_set_double(p, "seconds", 2);
  const int code = gf1play_load_memory(p, data, size);
  if (code == GF1PLAY_OK) {
    play(p);
  } else if (size > 0 && GF1PLAY_LOAD_STATUS(code) == 0 && code != GF1PLAY_ERROR_ARGUMENT) {
    // Bytes that do not load give the loader's status, or a start order
    // the song lacks; nothing else.
    std::abort();
  }
  gf1play_destroy(p);
  return 0;
}
