#pragma once
// The page's side of a run (zorvelpantik_page.js): what the front ends hand
// the page, and the wait that gives the browser its turn.
#include <cstdint>
#include <string_view>

namespace zv::web {

// DOS text: single bytes, each the character of its code.
void pageText(std::string_view text);
void pageMode(int mode);
// 320x400 RGB.
void pageFrame(const std::uint8_t* rgb);
// Interleaved stereo at the page's audio rate.
void pageSound(const std::int16_t* frames, int count);
// Test mode: what the screen showed at a retrace.
void pageFrameHash(const char* hex);
// The player's live view, UTF-8 lines.
void pageView(std::string_view text);
// What the load left in the player, as gf1play --info writes it.
void pageInfo(std::string_view text);
// Test mode: the player's row trace, as gf1play --trace writes it.
void pageTrace(std::string_view csv);
// Why the module cannot play or render, for the listener.
void pageMessage(std::string_view text);
void pageDone(int code);
// Hands the browser its turn until its next animation frame, or while the
// page is hidden, for a few milliseconds.
void awaitHostTurn();

}  // namespace zv::web
