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
// Each voice's own sound since the last call, for the scopes: voice after
// voice, frames interleaved stereo frames each, at the card's output rate.
void pageScopes(const std::int16_t* frames, int framesPerVoice, int voices);
// The voices' registers now, kVoiceFields numbers a voice (VoiceField in
// card_watch.h), the card's active voices and output rate in mHz, and the
// song's muted channels (bit n: channel n, which plays on voice n).
void pageVoices(const std::int32_t* fields, int voices, int activeVoices, std::int64_t rateMilliHz,
                std::uint32_t mutedChannels);
// Where a sample lies in card memory (byte address, length in bytes); the
// first of a song's places comes with first set.
void pagePlace(bool first, int instrument, int sample, std::string_view name, std::uint32_t address,
               std::uint32_t bytes);
// The song's order list: each order's pattern, a comma between.
void pageOrders(std::string_view patterns);
// The pattern's rows (lines of text; empty: those sent before), the order,
// pattern and row playing, the playing row's line (from 0), and the
// machine's time in s.
void pagePattern(std::string_view rows, int order, int pattern, int row, int line, double seconds);
// How long the song has played, in seconds from its start.
void pagePlayed(double seconds);
// The songs the order list holds, as the search found them: a line each,
// "FIRST_ORDER SECONDS ENDED" (ENDED 1 when it ended by itself before the
// cap); current: the one playing, from 0, or -1.
void pageSongs(std::string_view songs, int current);
// The song plays on from seconds into it (a seek, or another song from its
// start): the sound and the voices' sound the page holds are from before.
void pageSeek(double seconds);
// Why the module cannot play or render, for the listener.
void pageMessage(std::string_view text);
void pageDone(int code);
// Hands the browser its turn until its next animation frame, or while the
// page is hidden, for a few milliseconds.
void awaitHostTurn();

}  // namespace zv::web
