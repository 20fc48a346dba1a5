/*
 * Brings the card to a known idle state for a load: reset, voices stopped, latches programmed,
 * volumes set low. The MOD converter runs it before uploading samples and again after packing
 * patterns, because the channel count is rebuilt in between. The voice count and frequency
 * constant go into the player's state, even when no card answers.
 */
#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/loader/sample_upload.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

// The reads matter for their side effect: reading these registers acknowledges pending interrupts,
// so the values are dropped.
void clearCardInterrupts(Gf1Registers& card) {
  card.read8(gf1reg::kDmaControl);
  card.read8(gf1reg::kSamplingControl);
  card.readVoice8(gf1reg::kVoiceIrqSource);
}

// The latches tell the card which IRQ line and DMA channel it drives; both
// are written through +0Bh, the mix control's bit 6 choosing which.
void programLatches(ModulePlayer& player, Gf1Registers& card) {
  card.writePort(gf1port::kRegisterControl, 0x05);
  card.writePort(gf1port::kMixControl, 0x03);
  card.writePort(gf1port::kLatch, 0x00);
  card.writePort(gf1port::kRegisterControl, 0x00);
  card.writePort(gf1port::kMixControl, 0x03);
  card.writePort(gf1port::kLatch, dmaLatchCode(player.card.cardDma));
  card.writePort(gf1port::kMixControl, 0x43);
  card.writePort(gf1port::kLatch, irqLatchCode(player.card.cardIrq));
  card.selectVoice(0);
  // Bit 1, set in 03h and 43h, kept the line output off during latch writes; 09h turns it on and
  // enables the latches.
  card.writePort(gf1port::kMixControl, 0x09);
  card.selectVoice(0);
}

}  // namespace

void prepareCard(ModulePlayer& player) {
  const std::uint16_t channels = player.song.channelCount;
  // 8 channels still run 14 voices, and 40 would be held to 32.
  player.state.activeVoices = static_cast<std::uint8_t>(std::clamp<std::uint16_t>(channels, 14, 32));
  player.state.frequencyConstant = frequencyConstantFor(channels);
  player.upload.dmaPrimed = 0;
  player.upload.dmaFailed = 0;

  Gf1Registers card(player.machine, player.card.cardPort);
  if (!card.present()) return;
  card.write8(gf1reg::kReset, 0x00);
  card.delay(Gf1Registers::kResetDelay);
  card.write8(gf1reg::kReset, 0x01);
  card.delay(Gf1Registers::kResetDelay);
  card.write8(gf1reg::kDmaControl, 0x00);
  card.write8(gf1reg::kTimerControl, 0x00);
  card.write8(gf1reg::kSamplingControl, 0x00);
  // The register takes the count minus one with the top two bits set: 14 voices give CDh.
  card.write8(gf1reg::kActiveVoices, static_cast<std::uint8_t>((player.state.activeVoices - 1) | 0xC0));

  card.readPort(gf1port::kIrqStatus);
  clearCardInterrupts(card);

  for (int voice = 31; voice >= 0; --voice) {
    card.selectVoice(static_cast<std::uint8_t>(voice));
    card.write8(gf1reg::kVoiceControl, 0x03);
    card.write8(gf1reg::kRampControl, 0x03);
  }
  programLatches(player, card);
  clearCardInterrupts(card);
  // Output and interrupts are enabled only now, after the latches are set and stale interrupts
  // cleared.
  card.write8(gf1reg::kReset, 0x07);

  const auto silent = static_cast<std::uint16_t>(player.state.scaledVolume[0] + 0x4E20);
  for (int voice = 0; voice < player.state.activeVoices; ++voice) {
    card.selectVoice(static_cast<std::uint8_t>(voice));
    card.write8(gf1reg::kRampRate, 0x1F);
    card.write16(gf1reg::kCurrentVolume, silent);
  }
}

}  // namespace zv::player
