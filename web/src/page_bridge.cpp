/*
 * Carries each call of the front ends over to a handler on the page's Module object. An EM_JS
 * function holds the script side, and a plain function in zv::web turns C++ types into numbers the
 * script can take: a view becomes address and length, a bool 0 or 1, a 64-bit integer a double.
 * Buffers cross as addresses in the module's memory, so they must stay valid through the call.
 * awaitHostTurn differs from the rest: it suspends the C++ side until the browser gives the turn
 * back.
 */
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
// The handler gets an offset into the module's memory, not a copy: DemoFront draws its next
// picture into the same buffer.
EM_JS(void, jsFrame, (const std::uint8_t* rgb), { Module.zvFrame(rgb); });
EM_JS(void, jsSound, (const std::int16_t* frames, int count), { Module.zvSound(frames, count); });
// The text ends in a NUL here, so no length goes along; the views below need not end in one and
// bring theirs.
EM_JS(void, jsFrameHash, (const char* hex), { Module.zvFrameHash(UTF8ToString(hex)); });
EM_JS(void, jsView, (const char* text, int length), { Module.zvView(UTF8ToString(text, length)); });
EM_JS(void, jsInfo, (const char* text, int length), { Module.zvInfo(UTF8ToString(text, length)); });
EM_JS(void, jsTrace, (const char* text, int length), { Module.zvTrace(UTF8ToString(text, length)); });
EM_JS(void, jsScopes, (const std::int16_t* frames, int framesPerVoice, int voices), {
  Module.zvScopes(frames, framesPerVoice, voices);
});
// The mask goes as a double to stay unsigned: bit 31 arrives as 2147483648, where an int would
// arrive as -2147483648.
EM_JS(void, jsVoices, (const std::int32_t* fields, int voices, int activeVoices, double rateMilliHz,
                       double muted), {
  Module.zvVoices(fields, voices, activeVoices, rateMilliHz, muted);
});
EM_JS(void, jsPlace, (int first, int instrument, int sample, const char* name, int length, double address,
                      double bytes), {
  Module.zvPlace(first !== 0, instrument, sample, UTF8ToString(name, length), address, bytes);
});
EM_JS(void, jsOrders, (const char* text, int length), { Module.zvOrders(UTF8ToString(text, length)); });
// An empty view may carry a null address, for which UTF8ToString gives an empty string.
EM_JS(void, jsPattern, (const char* text, int length, int order, int pattern, int row, int line, double seconds), {
  Module.zvPattern(UTF8ToString(text, length), order, pattern, row, line, seconds);
});
EM_JS(void, jsPlayed, (double seconds), { Module.zvPlayed(seconds); });
EM_JS(void, jsSongs, (const char* text, int length, int current), { Module.zvSongs(UTF8ToString(text, length), current); });
EM_JS(void, jsSeek, (double seconds), { Module.zvSeek(seconds); });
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
void pageScopes(const std::int16_t* frames, int framesPerVoice, int voices) {
  jsScopes(frames, framesPerVoice, voices);
}
void pageVoices(const std::int32_t* fields, int voices, int activeVoices, std::int64_t rateMilliHz,
                std::uint32_t mutedChannels) {
  // A double holds whole numbers exactly up to 2^53, far above a rate in mHz, and spares the
  // script a 64-bit integer.
  jsVoices(fields, voices, activeVoices, static_cast<double>(rateMilliHz), mutedChannels);
}
void pagePlace(bool first, int instrument, int sample, std::string_view name, std::uint32_t address,
               std::uint32_t bytes) {
  jsPlace(first ? 1 : 0, instrument, sample, name.data(), sizeOf(name), address, bytes);
}
void pageOrders(std::string_view patterns) { jsOrders(patterns.data(), sizeOf(patterns)); }
void pagePattern(std::string_view rows, int order, int pattern, int row, int line, double seconds) {
  jsPattern(rows.data(), sizeOf(rows), order, pattern, row, line, seconds);
}
void pagePlayed(double seconds) { jsPlayed(seconds); }
void pageSongs(std::string_view songs, int current) { jsSongs(songs.data(), sizeOf(songs), current); }
void pageSeek(double seconds) { jsSeek(seconds); }
void pageMessage(std::string_view text) { jsMessage(text.data(), sizeOf(text)); }
void pageDone(int code) { jsDone(code); }
// The page's own events run during this wait, so a caller must read what they can change afresh
// once it returns.
void awaitHostTurn() { jsAwaitHostTurn(); }

}  // namespace zv::web
