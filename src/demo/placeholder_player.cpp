// Stands in for the module player until it is built: every load reports a
// file that cannot be opened, and nothing touches the card.
#include "demo/player_adapter.h"

namespace zv::demo {

namespace {

class PlaceholderPlayer final : public PlayerAdapter {
 public:
  std::uint8_t UltrasndIrq() override { return 0; }
  void SetCardIrq(std::uint8_t) override {}
  std::uint8_t UltrasndDma() override { return 0; }
  void SetCardDma(std::uint8_t) override {}
  std::uint16_t UltrasndPort() override { return 0; }
  void SetCardPort(std::uint16_t) override {}
  std::uint8_t Load(const std::uint8_t*, std::uint16_t, std::uint16_t, std::uint8_t) override { return 1; }
  void StartMusic(std::int8_t, std::int8_t, std::uint8_t) override {}
  void StopMusic() override {}
  void FreeSong() override {}
};

}  // namespace

std::unique_ptr<PlayerAdapter> makePlayerAdapter(Machine&, DataArea&) { return std::make_unique<PlaceholderPlayer>(); }

}  // namespace zv::demo
