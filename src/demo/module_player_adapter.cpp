// The demo's adapters over the module player: they take the host's
// arguments (strings as a length byte and the characters) and call the
// player's entry points.
#include <memory>
#include <string_view>

#include "demo/player_adapter.h"
#include "player/module_player.h"
#include "player/player_entry.h"

namespace zv::demo {

namespace {

// Forwards each virtual call to a player entry point, always with the same player object, so what
// the setters and Load leave in it is there for later calls. RunDemo sets IRQ, DMA and port before
// Load, and stops the music before freeing the song.
class ModulePlayerAdapter final : public PlayerAdapter {
 public:
  ModulePlayerAdapter(Machine& machine, DataArea& data) : player_(machine, data) {}

  std::uint8_t UltrasndIrq() override { return player::UltrasndIrq(player_); }
  void SetCardIrq(std::uint8_t line) override { player::SetCardIrq(player_, line); }
  std::uint8_t UltrasndDma() override { return player::UltrasndDma(player_); }
  void SetCardDma(std::uint8_t channel) override { player::SetCardDma(player_, channel); }
  std::uint16_t UltrasndPort() override { return player::UltrasndPort(player_); }
  void SetCardPort(std::uint16_t port) override { player::SetCardPort(player_, port); }

  std::uint8_t Load(const std::uint8_t* lengthPrefixedName, std::uint16_t offsetHigh, std::uint16_t offsetLow,
                    std::uint8_t useDma) override {
    // The view skips the length byte and points into the caller's bytes without copying: 8
    // followed by "zwipo.xm" gives those eight characters, with no terminating zero needed.
    const std::string_view name(reinterpret_cast<const char*>(lengthPrefixedName + 1), lengthPrefixedName[0]);
    return player::Load(player_, name, offsetHigh, offsetLow, useDma);
  }

  void StartMusic(std::int8_t volume, std::int8_t separation, std::uint8_t timerSource) override {
    player::StartMusic(player_, volume, separation, timerSource);
  }
  void StopMusic() override { player::StopMusic(player_); }
  void FreeSong() override { player::FreeSong(player_); }

 private:
  // Held by value, so the player is built and destroyed together with the adapter.
  player::ModulePlayer player_;
};

}  // namespace

// The placeholder player defines this same function, so a program can link just one of the two.
std::unique_ptr<PlayerAdapter> makePlayerAdapter(Machine& machine, DataArea& data) {
  return std::make_unique<ModulePlayerAdapter>(machine, data);
}

}  // namespace zv::demo
