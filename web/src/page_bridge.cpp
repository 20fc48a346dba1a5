#include "page_bridge.h"

#include <emscripten.h>

namespace {

// clang-format off
// DOS text is single bytes: each one becomes the character of its code, a
// piece at a time (a call takes only so many arguments).
EM_JS(void, jsText, (const char* text, int length), {
  let s = "";
  for (let at = 0; at < length; at += 4096)
    s += String.fromCharCode.apply(null, HEAPU8.subarray(text + at, text + Math.min(length, at + 4096)));
  Module.zvText(s);
});
EM_JS(void, jsMode, (int mode), { Module.zvMode(mode); });
EM_JS(void, jsFrame, (const std::uint8_t* rgb), { Module.zvFrame(rgb); });
EM_JS(void, jsSound, (const std::int16_t* frames, int count), { Module.zvSound(frames, count); });
EM_JS(void, jsFrameHash, (const char* hex), { Module.zvFrameHash(UTF8ToString(hex)); });
EM_JS(void, jsView, (const char* text, int length), { Module.zvView(UTF8ToString(text, length)); });
EM_JS(void, jsInfo, (const char* text, int length), { Module.zvInfo(UTF8ToString(text, length)); });
EM_JS(void, jsTrace, (const char* text, int length), { Module.zvTrace(UTF8ToString(text, length)); });
EM_JS(void, jsMessage, (const char* text, int length), { Module.zvMessage(UTF8ToString(text, length)); });
EM_JS(void, jsDone, (int code), { Module.zvDone(code); });
// A hidden page gets no animation frames: there a short timer gives the turn
// back, so the music plays on (a page that plays sound keeps its timers).
EM_ASYNC_JS(void, jsAwaitHostTurn, (), {
  await new Promise(resolve => {
    if (document.hidden) setTimeout(resolve, 10);
    else requestAnimationFrame(resolve);
  });
});
// clang-format on

int sizeOf(std::string_view s) { return static_cast<int>(s.size()); }

}  // namespace

namespace zv::web {

void pageText(std::string_view text) { jsText(text.data(), sizeOf(text)); }
void pageMode(int mode) { jsMode(mode); }
void pageFrame(const std::uint8_t* rgb) { jsFrame(rgb); }
void pageSound(const std::int16_t* frames, int count) { jsSound(frames, count); }
void pageFrameHash(const char* hex) { jsFrameHash(hex); }
void pageView(std::string_view text) { jsView(text.data(), sizeOf(text)); }
void pageInfo(std::string_view text) { jsInfo(text.data(), sizeOf(text)); }
void pageTrace(std::string_view csv) { jsTrace(csv.data(), sizeOf(csv)); }
void pageMessage(std::string_view text) { jsMessage(text.data(), sizeOf(text)); }
void pageDone(int code) { jsDone(code); }
void awaitHostTurn() { jsAwaitHostTurn(); }

}  // namespace zv::web
