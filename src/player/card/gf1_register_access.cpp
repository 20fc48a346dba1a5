/*
 * Carries out the card accesses that take several port writes, where each select must reach the
 * card before its data. The two voiceWrite methods hold interrupts off until they return; the
 * others take no such guard themselves.
 */
#include "player/card/gf1_register_access.h"

#include "platform/machine.h"

namespace zv::player {

void Gf1Registers::voiceWrite16(std::uint8_t voice, std::uint8_t reg, std::uint16_t value) {
  InterruptsOff off(machine_);
  selectVoice(voice);
  write16(reg, value);
}

void Gf1Registers::voiceWrite8(std::uint8_t voice, std::uint8_t reg, std::uint8_t value) {
  InterruptsOff off(machine_);
  selectVoice(voice);
  write8(reg, value);
}

// Expects the voice selected and the address already in 16-bit form for 16-bit data. Address
// 12345h gives 0246h, then 8A00h.
void Gf1Registers::writeVoiceAddress(std::uint8_t highRegister, std::uint32_t address) {
  write16(highRegister, voiceAddressHigh(address));
  write16(static_cast<std::uint8_t>(highRegister + 1), voiceAddressLow(address));
}

void Gf1Registers::stopVoice(std::uint8_t voice) {
  selectVoice(voice);
  write8(gf1reg::kVoiceControl, gf1value::kStop);
  write8(gf1reg::kRampControl, gf1value::kStop);
}

void Gf1Registers::setDramAddress(std::uint32_t address) {
  write16(gf1reg::kDramLow, static_cast<std::uint16_t>(address & 0xFFFFu));
  write8(gf1reg::kDramHigh, static_cast<std::uint8_t>((address >> 16) & 0xFFu));
}

void Gf1Registers::pokeDram(std::uint32_t address, std::uint8_t value) {
  setDramAddress(address);
  writePort(gf1port::kDram, value);
}

std::uint8_t Gf1Registers::peekDram(std::uint32_t address) {
  setDramAddress(address);
  return readPort(gf1port::kDram);
}

// The values read are dropped; without a card no port is touched.
void Gf1Registers::delay(int reads) {
  for (int i = 0; i < reads; ++i) readPort(gf1port::kMixControl);
}

}  // namespace zv::player
