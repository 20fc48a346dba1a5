#pragma once
// The host's adapters for the module player's entry points that the demo
// calls. Strings go in as a length byte followed by the characters.
#include <cstdint>
#include <memory>

namespace zv {
class Machine;
class DataArea;
}

namespace zv::demo {

class PlayerAdapter {
 public:
  virtual ~PlayerAdapter() = default;
  virtual std::uint8_t UltrasndIrq() = 0;
  virtual void SetCardIrq(std::uint8_t line) = 0;
  virtual std::uint8_t UltrasndDma() = 0;
  virtual void SetCardDma(std::uint8_t channel) = 0;
  virtual std::uint16_t UltrasndPort() = 0;
  virtual void SetCardPort(std::uint16_t port) = 0;
  virtual std::uint8_t Load(const std::uint8_t* lengthPrefixedName, std::uint16_t offsetHigh,
                            std::uint16_t offsetLow, std::uint8_t useDma) = 0;
  virtual void StartMusic(std::int8_t volume, std::int8_t separation, std::uint8_t timerSource) = 0;
  virtual void StopMusic() = 0;
  virtual void FreeSong() = 0;
};

// The module player behind the entry points, built for one machine; its
// buffers come from the program's data segment.
std::unique_ptr<PlayerAdapter> makePlayerAdapter(Machine& machine, DataArea& data);

}  // namespace zv::demo
