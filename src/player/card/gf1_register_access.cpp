#include "player/card/gf1_register_access.h"

#include "platform/machine.h"

namespace zv::player {

void Gf1Registers::writePort(std::uint16_t offset, std::uint8_t value) {
  if (present()) machine_.out8(static_cast<std::uint16_t>(port_ + offset), value);
}

std::uint8_t Gf1Registers::readPort(std::uint16_t offset) {
  return present() ? machine_.in8(static_cast<std::uint16_t>(port_ + offset)) : 0;
}

void Gf1Registers::selectVoice(std::uint8_t voice) { writePort(gf1port::kVoiceSelect, voice); }

void Gf1Registers::selectRegister(std::uint8_t reg) { writePort(gf1port::kRegisterSelect, reg); }

void Gf1Registers::write16(std::uint8_t reg, std::uint16_t value) {
  if (!present()) return;
  selectRegister(reg);
  machine_.out16(static_cast<std::uint16_t>(port_ + gf1port::kData16), value);
}

void Gf1Registers::write8(std::uint8_t reg, std::uint8_t value) {
  selectRegister(reg);
  writePort(gf1port::kData8, value);
}

std::uint8_t Gf1Registers::read8(std::uint8_t reg) {
  selectRegister(reg);
  return readPort(gf1port::kData8);
}

std::uint16_t Gf1Registers::read16(std::uint8_t reg) {
  if (!present()) return 0;
  selectRegister(reg);
  return machine_.in16(static_cast<std::uint16_t>(port_ + gf1port::kData16));
}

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

void Gf1Registers::delay(int reads) {
  for (int i = 0; i < reads; ++i) readPort(gf1port::kMixControl);
}

}  // namespace zv::player
