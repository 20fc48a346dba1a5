#pragma once
// The emulated PC that a run of a song plays on, and the load of the module
// into its card as the demo does it.
#include <cstdint>
#include <string>
#include <string_view>

#include "gf1play/run_options.h"
#include "platform/pc.h"
#include "player/module_player.h"

namespace gf1play {

// The player's memory layout, with DOS's current directory the module's own.
zv::PcConfig pcConfigFor(const Options& o, zv::TimeMode timeMode);

// Sets the card's IRQ, DMA channel and port from ULTRASND, in the order the
// demo does; a port of 0 afterwards means there is no card to send to.
void configureCard(zv::player::ModulePlayer& player);

// Loads the file of that name from DOS's current directory with the switches
// a load reads (and, once loaded, the period limits). Returns the load's status.
std::uint16_t loadSong(zv::player::ModulePlayer& player, const Options& o, const std::string& name);

// Why the loaded song does not hold the options' --start-order or
// --play-sample choice; empty when it holds them.
std::string missingChoice(const zv::player::ModulePlayer& player, const Options& o);

// A clear sentence for a load status; formatCode tells a format the
// signatures name but the player has no converter for.
std::string statusMessage(std::uint16_t status, std::uint8_t formatCode = 0);
// The sentence for the player's last load, which gave status: statusMessage,
// or what refused it where the load kept that.
std::string loadFailureMessage(const zv::player::ModulePlayer& player, std::uint16_t status);

// A name as the file holds it: up to its first zero, trailing blanks dropped.
// Bytes above 7Fh are taken as Latin-1 and control bytes as blanks; the
// result is UTF-8.
std::string displayName(std::string_view raw);
// The loaded song's name, as displayName gives it.
std::string songTitle(const zv::player::ModulePlayer& player);

}  // namespace gf1play
