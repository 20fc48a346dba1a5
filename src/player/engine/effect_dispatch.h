#pragma once
// Effect dispatch: every internal effect code (7 bits) selects one handler in
// each of two 128-entry tables, one for the row tick and one for the later
// ticks of the row. Codes without an effect (27h..7Fh, 7Fh the empty effect)
// select a handler that does nothing. The volume byte's commands 50h..EFh are
// carried out through the same tables, as an effect code and parameter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv::player {

struct ModulePlayer;

struct EffectCall {
  std::size_t channel = 0;
  std::uint8_t param = 0;
  // The call carries a volume byte's command: its slides neither read nor
  // change the channel's effect memory.
  bool fromVolumeByte = false;
};

using EffectHandler = void (*)(ModulePlayer& player, const EffectCall& call);
using EffectTable = std::array<EffectHandler, 128>;

extern const EffectTable rowTickEffects;
extern const EffectTable laterTickEffects;

void rowTickEffect(ModulePlayer& player, std::size_t channel, std::uint8_t code, std::uint8_t param);
void laterTickEffect(ModulePlayer& player, std::size_t channel, std::uint8_t code, std::uint8_t param);

// The memory step of the effects that remember their parameter: a
// parameter of 0 stands for the channel's last non-zero one, which is then
// stored as the row's parameter so the later ticks see it too. Returns the
// parameter to use. A volume byte's command neither reads nor changes the
// memory.
std::uint8_t applyEffectMemory(ModulePlayer& player, const EffectCall& call);

// A volume byte's command as an effect code and parameter.
struct VolumeCommand {
  std::uint8_t code = 0;
  std::uint8_t param = 0;
};
// What the volume byte does on the row tick and on the later ticks; none for
// a byte outside 50h..EFh or a command with nothing to do on that tick.
std::optional<VolumeCommand> rowTickVolumeCommand(std::uint8_t rowVolume);
std::optional<VolumeCommand> laterTickVolumeCommand(std::uint8_t rowVolume);

// Runs the volume byte's command of channel k, if it has one for the tick.
void rowTickVolumeEffect(ModulePlayer& player, std::size_t channel);
void laterTickVolumeEffect(ModulePlayer& player, std::size_t channel);

}  // namespace zv::player
