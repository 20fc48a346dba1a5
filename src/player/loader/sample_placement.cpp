#include <algorithm>

#include "player/card/gf1_register_access.h"
#include "player/loader/sample_upload.h"
#include "player/loader/song_data.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

std::uint32_t roomIn(const ModulePlayer& player, int bank) {
  const std::uint32_t fill = player.song.cardBankFill[bank];
  return fill < kCardBankSize ? kCardBankSize - fill : 0;
}

void placeAt(ModulePlayer& player, SampleRecord& sample, int bank) {
  sample.cardAddress = static_cast<std::uint32_t>(bank) * kCardBankSize + player.song.cardBankFill[bank];
}

// A 16-bit sample stays inside one bank: the card's 16-bit addressing never
// leaves the bank it starts in.
bool place16(ModulePlayer& player, SampleRecord& sample) {
  const std::uint64_t need = std::uint64_t{sample.sampleEnd} + 2;
  for (int bank = 0; bank < 4; ++bank) {
    if (roomIn(player, bank) >= need) {
      placeAt(player, sample, bank);
      player.song.cardBankFill[bank] += static_cast<std::uint32_t>(need);
      return true;
    }
  }
  return false;
}

// An 8-bit sample may run on from one bank into the next, but only into an
// empty one and only as far as that bank holds: a bank whose fill went past
// its end would let the next sample land on this one's tail.
bool place8(ModulePlayer& player, SampleRecord& sample) {
  auto& fill = player.song.cardBankFill;
  const std::uint64_t need = std::uint64_t{sample.sampleEnd} + 1;
  for (int bank = 0; bank < 4; ++bank) {
    const std::uint32_t room = roomIn(player, bank);
    if (room >= need) {
      placeAt(player, sample, bank);
      fill[bank] += static_cast<std::uint32_t>(need);
      return true;
    }
    if (bank < 3 && fill[bank + 1] == 0 && need - room <= kCardBankSize) {
      placeAt(player, sample, bank);
      fill[bank + 1] = static_cast<std::uint32_t>(need - room);
      fill[bank] = kCardBankSize;
      return true;
    }
  }
  return false;
}

// Kept as 8-bit: the high byte of every value, so every offset halves.
void reduceTo8Bit(SampleRecord& sample) {
  sample.sampleWidth = 2;
  sample.sampleEnd /= 2;
  sample.sampleLength /= 2;
  sample.loopStart /= 2;
}

}  // namespace

bool placeXmSample(ModulePlayer& player, SampleRecord& sample) {
  if (sample.sampleWidth == 1) {
    if (place16(player, sample)) return true;
    reduceTo8Bit(sample);
  }
  if (place8(player, sample)) return true;
  sample.cardAddress = kNoPlace;
  return false;
}

void roundBankFills(ModulePlayer& player) {
  const std::uint32_t unit = player.upload.uploadByDma ? 32 : 2;
  for (auto& fill : player.song.cardBankFill) fill = std::min((fill + unit - 1) / unit * unit, kCardBankSize);
}

bool placeLinearSample(ModulePlayer& player, SampleRecord& sample) {
  auto& fill = player.song.cardBankFill;
  std::uint64_t address = 0;
  for (std::uint32_t f : fill) address += f;
  std::uint64_t end = address + sample.sampleEnd + 1;
  if (player.upload.uploadByDma) end = (end + 31) / 32 * 32;
  if (end > kCardMemorySize) {
    sample.cardAddress = kNoPlace;
    return false;
  }
  sample.cardAddress = static_cast<std::uint32_t>(address);
  const auto lastBank = static_cast<int>(end / kCardBankSize);
  for (int bank = 0; bank < 4; ++bank) {
    if (bank < lastBank) fill[bank] = kCardBankSize;
    if (bank == lastBank) fill[bank] = static_cast<std::uint32_t>(end % kCardBankSize);
  }
  return true;
}
}  // namespace zv::player
