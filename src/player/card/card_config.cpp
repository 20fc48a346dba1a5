#include "player/card/card_config.h"

#include "platform/machine.h"
#include "platform/memory_map.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::string_view kVariable = "ULTRASND";
// DOS keeps the environment below 32 KB; the scan never goes past this offset.
constexpr std::uint32_t kEnvScanLimit = 0x7FFF;

// The environment block's linear address, from the program segment prefix;
// 0 when DOS gives no PSP or the PSP names no environment.
std::uint32_t environmentBlock(Machine& machine) {
  Regs regs;
  regs.setAx(0x62, 0);  // get PSP segment
  machine.intr(0x21, regs);
  if (regs.bx == 0) return 0;
  std::uint32_t psp = std::uint32_t{regs.bx} << 4;
  std::uint16_t envSegment = machine.memory().read16(psp + memory_map::kPspEnvSegmentOffset);
  return std::uint32_t{envSegment} << 4;
}

// One byte of the block; everything from the scan limit on reads as the end.
std::uint8_t envByte(Machine& machine, std::uint32_t block, std::uint32_t offset) {
  return offset < kEnvScanLimit ? machine.memory().read8(block + offset) : 0;
}

bool startsWithName(Machine& machine, std::uint32_t block, std::uint32_t at, std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (envByte(machine, block, at + static_cast<std::uint32_t>(k)) != static_cast<std::uint8_t>(name[k])) return false;
  }
  return envByte(machine, block, at + static_cast<std::uint32_t>(name.size())) == '=';
}

// Copies the characters from at to the string's end, at most 12; true when
// more followed.
bool copyValue(Machine& machine, std::uint32_t block, std::uint32_t at, EnvValue& value) {
  std::size_t n = 0;
  while (n < kEnvValueChars) {
    std::uint8_t c = envByte(machine, block, at + static_cast<std::uint32_t>(n));
    if (c == 0) break;
    value[n++] = static_cast<char>(c);
  }
  value[n] = 0;
  return n == kEnvValueChars && envByte(machine, block, at + static_cast<std::uint32_t>(n)) != 0;
}

// The decimal number of field `field` (1 = the second field): one digit, or
// two digits of which the first is 1, as the card's IRQ and DMA numbers are.
// -1 for anything else, and for a field that runs into the 12-character cut,
// where its last digit may be missing.
int numberField(const EnvValue& value, bool cut, int field) {
  std::size_t i = 1;  // the first field is the port: its digits are not scanned
  for (int commas = 0; commas < field; ++i) {
    if (value[i] == 0) return -1;
    if (value[i] == ',') ++commas;
  }
  std::size_t digits = 0;
  while (digits < 3 && value[i + digits] >= '0' && value[i + digits] <= '9') ++digits;
  char after = value[i + digits];
  if (after != ',' && after != 0) return -1;
  if (after == 0 && cut) return -1;
  if (digits == 1) return value[i] - '0';
  if (digits == 2 && value[i] == '1') return 10 + (value[i + 1] - '0');
  return -1;
}

struct Setting {
  EnvValue value{};
  bool cut = false;
};

Setting readSetting(ModulePlayer& player) {
  Setting s;
  s.cut = FindEnvValue(player.machine, kVariable, s.value);
  return s;
}

}  // namespace

bool FindEnvValue(Machine& machine, std::string_view name, EnvValue& value) {
  value.fill(0);
  if (name.empty()) return false;
  std::uint32_t block = environmentBlock(machine);
  if (block == 0) return false;
  std::uint32_t at = 0;
  while (envByte(machine, block, at) != 0) {
    if (startsWithName(machine, block, at, name)) {
      return copyValue(machine, block, at + static_cast<std::uint32_t>(name.size()) + 1, value);
    }
    while (envByte(machine, block, at) != 0) ++at;
    ++at;  // past the string's zero; a second zero closes the block
  }
  return false;
}

std::uint16_t UltrasndPort(ModulePlayer& player) {
  Setting s = readSetting(player);
  char c = s.value[1];  // 2X0: only X tells the ports apart
  if (s.value[0] == 0 || c < '1' || c > '6') return 0;
  return portTable[static_cast<std::size_t>(c - '1')];
}

std::uint8_t UltrasndDma(ModulePlayer& player) {
  Setting s = readSetting(player);
  int channel = numberField(s.value, s.cut, 1);
  if (channel < 0 || dmaLatchCode(static_cast<std::uint16_t>(channel)) == 0) return 0;
  return static_cast<std::uint8_t>(channel);
}

std::uint8_t UltrasndIrq(ModulePlayer& player) {
  Setting s = readSetting(player);
  int line = numberField(s.value, s.cut, 3);
  if (line < 0 || irqLatchCode(static_cast<std::uint16_t>(line)) == 0) return 0;
  return static_cast<std::uint8_t>(line);
}

void SetCardPort(ModulePlayer& player, std::uint16_t port) { player.card.cardPort = port; }
void SetCardDma(ModulePlayer& player, std::uint8_t channel) { player.card.cardDma = channel; }
void SetCardIrq(ModulePlayer& player, std::uint8_t line) { player.card.cardIrq = line; }

// Any non-zero value means on: the bits stay inside their own positions of
// the mix control value.
void SetLineIn(ModulePlayer& player, std::uint8_t on) { player.card.mixLineInBit = on ? 0 : 1; }
void SetMicIn(ModulePlayer& player, std::uint8_t on) { player.card.mixMicBit = on ? 4 : 0; }

}  // namespace zv::player
