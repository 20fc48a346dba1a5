#pragma once
// The playback engine's globals and the card-facing tables they are computed
// from. The values here are the images the program starts with.
#include <array>
#include <cstdint>

#include "platform/types.h"

namespace zv::player {

// The card's logarithmic volume word for linear loudness 0..256 (0 silent,
// 256 full). Only the high byte reaches the ramp registers; the whole word
// goes to the current-volume register.
inline constexpr std::array<std::uint16_t, 257> volumeCurve{
    0x4000, 0x7000, 0x7FF0, 0x8FF0, 0x9400, 0x9C00, 0x9FF0, 0xA400, 0xA600, 0xAA00, 0xAC00, 0xAFF0, 0xB100,
    0xB300, 0xB400, 0xB600, 0xB700, 0xB900, 0xBA00, 0xBC00, 0xBD00, 0xBF00, 0xBFF0, 0xC100, 0xC180, 0xC280,
    0xC300, 0xC400, 0xC480, 0xC580, 0xC600, 0xC700, 0xC780, 0xC880, 0xC900, 0xCA00, 0xCA80, 0xCB80, 0xCC00,
    0xCD00, 0xCD80, 0xCE80, 0xCF00, 0xCFF0, 0xD040, 0xD0C0, 0xD100, 0xD180, 0xD1C0, 0xD240, 0xD280, 0xD300,
    0xD340, 0xD3C0, 0xD400, 0xD480, 0xD4C0, 0xD540, 0xD580, 0xD600, 0xD640, 0xD6C0, 0xD700, 0xD780, 0xD7C0,
    0xD840, 0xD880, 0xD900, 0xD940, 0xD9C0, 0xDA00, 0xDA80, 0xDAC0, 0xDB40, 0xDB80, 0xDC00, 0xDC40, 0xDCC0,
    0xDD00, 0xDD80, 0xDDC0, 0xDE40, 0xDE80, 0xDF00, 0xDF40, 0xDFC0, 0xDFF0, 0xE040, 0xE060, 0xE0A0, 0xE0C0,
    0xE100, 0xE120, 0xE160, 0xE180, 0xE1C0, 0xE1E0, 0xE220, 0xE240, 0xE280, 0xE2A0, 0xE2E0, 0xE300, 0xE340,
    0xE360, 0xE3A0, 0xE3C0, 0xE400, 0xE420, 0xE460, 0xE480, 0xE4C0, 0xE4E0, 0xE520, 0xE540, 0xE580, 0xE5A0,
    0xE5E0, 0xE600, 0xE640, 0xE660, 0xE6A0, 0xE6C0, 0xE700, 0xE720, 0xE760, 0xE780, 0xE7C0, 0xE7E0, 0xE820,
    0xE840, 0xE880, 0xE8A0, 0xE8E0, 0xE900, 0xE940, 0xE960, 0xE9A0, 0xE9C0, 0xEA00, 0xEA20, 0xEA60, 0xEA80,
    0xEAC0, 0xEAE0, 0xEB20, 0xEB40, 0xEB80, 0xEBA0, 0xEBE0, 0xEC00, 0xEC40, 0xEC60, 0xECA0, 0xECC0, 0xED00,
    0xED20, 0xED60, 0xED80, 0xEDC0, 0xEDE0, 0xEE20, 0xEE40, 0xEE80, 0xEEA0, 0xEEE0, 0xEF00, 0xEF40, 0xEF60,
    0xEFA0, 0xEFC0, 0xEFF0, 0xF010, 0xF030, 0xF040, 0xF060, 0xF070, 0xF090, 0xF0A0, 0xF0C0, 0xF0D0, 0xF0F0,
    0xF100, 0xF120, 0xF130, 0xF150, 0xF160, 0xF180, 0xF190, 0xF1B0, 0xF1C0, 0xF1E0, 0xF1F0, 0xF210, 0xF220,
    0xF240, 0xF250, 0xF270, 0xF280, 0xF2A0, 0xF2B0, 0xF2D0, 0xF2E0, 0xF300, 0xF310, 0xF330, 0xF340, 0xF360,
    0xF370, 0xF390, 0xF3A0, 0xF3C0, 0xF3D0, 0xF3F0, 0xF400, 0xF420, 0xF430, 0xF450, 0xF460, 0xF480, 0xF490,
    0xF4B0, 0xF4C0, 0xF4E0, 0xF4F0, 0xF510, 0xF520, 0xF540, 0xF550, 0xF570, 0xF580, 0xF5A0, 0xF5B0, 0xF5D0,
    0xF5E0, 0xF600, 0xF610, 0xF630, 0xF640, 0xF660, 0xF670, 0xF690, 0xF6A0, 0xF6C0, 0xF6D0, 0xF6F0, 0xF700,
    0xF720, 0xF730, 0xF750, 0xF760, 0xF780, 0xF790, 0xF7B0, 0xF7C0, 0xF7E0, 0xF7F0};

// The card's frequency value for period p is constant / p; the constant
// follows the number of voices the card runs, since its output rate falls as
// voices are added. Indexed by channelCount 0..32; up to 14 the card still
// runs 14 voices.
inline constexpr std::array<std::uint32_t, 33> frequencyConstants{
    332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528, 332528,
    332528, 332528, 332528, 332528, 355935, 379909, 403981, 427537, 451216, 474580, 498793,
    521869, 547183, 570604, 593705, 618756, 640372, 663553, 688475, 711870, 736910, 759819};

// The constant for a channel count; counts beyond 32 use the last entry.
constexpr std::uint32_t frequencyConstantFor(std::uint32_t channelCount) {
  return frequencyConstants[channelCount < frequencyConstants.size() ? channelCount : frequencyConstants.size() - 1];
}

struct PlayerState {
  // Timing
  std::uint8_t timerSource = 0;
  std::uint16_t interruptRate = 1250;
  std::uint32_t tickStep = 0;
  std::uint32_t tickAccumulator = 0;
  std::uint32_t subtick = 0;
  std::uint32_t interruptCount = 0;  // 0 = playback is not running
  std::uint32_t meterSteps = 0;      // level-meter steps counted since the start or a new position
  std::uint16_t chainCountdown = 0;
  std::uint8_t paused = 0;
  FarPtr previousHandler;  // the vector the handler replaced
  std::uint8_t savedMixControl = 0;

  // Where the handler sits while it is installed. Tracked apart from
  // interruptCount, which stays 0 until the first counted interrupt: a stop
  // before then must still give the vector back and restore the timer.
  std::uint8_t handlerInstalled = 0;
  std::uint8_t installedVector = 0;
  std::uint8_t installedIrq = 0;  // the card's IRQ line in card-timer mode
  FarPtr tickHandler;             // the handler's own address, made once per player

  // Song position and tempo
  std::uint16_t currentOrder = 0;
  std::uint16_t nextOrder = 0;
  std::uint16_t fetchRow = 0;
  std::uint16_t rowCounter = 0;
  std::uint16_t currentRow = 0;
  std::uint16_t speed = 0;
  std::uint16_t tickCountdown = 0;
  std::uint8_t bpm = 0;
  std::uint16_t songSpeed = 0;
  std::uint16_t songBpm = 0;
  std::uint8_t songLoopCount = 0;

  // Flow requests
  std::uint8_t breakPending = 0;
  std::uint16_t breakRow = 0;
  std::uint16_t lastBreakRow = 0;
  std::uint16_t breakOrder = 0;
  std::uint8_t breakHold = 0;
  std::uint8_t globalLoopJump = 0;
  std::uint8_t globalLoopCount = 0;
  std::uint16_t globalLoopRow = 0;
  std::uint8_t patternDelayActive = 0;
  std::uint8_t patternDelayCount = 0;
  std::uint16_t patternDelayRow = 0;

  // Loudness, pitch and settings
  std::uint16_t globalVolume = 64;
  std::uint16_t masterVolume = 64;
  std::uint32_t channelMask = 0xFFFFFFFFu;
  std::uint32_t frequencyConstant = 0;  // set by the card preparation at load
  std::uint8_t activeVoices = 0;        // set by the card preparation: channelCount, at least 14
  std::uint8_t vibratoTable = 0;  // waveform numbers (enum Waveform); the sine after a start
  std::uint8_t tremoloTable = 0;
  std::uint8_t vibratoWave = 0;
  std::uint8_t tremoloWave = 0;
  std::uint8_t panEffectsEnabled = 1;
  std::uint8_t speedZeroEnds = 1;

  // volumeCurve scaled by the start call's volume; every volume sent to the
  // card is one of these. All 0 until the first start.
  std::array<std::uint16_t, 257> scaledVolume{};
};

}  // namespace zv::player
