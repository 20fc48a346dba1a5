#pragma once
// The PC's two 8237 DMA controllers: channels 0-3 move bytes (ports 00h-0Fh),
// channels 4-7 move 16-bit words (ports C0h-DEh), each channel with a page
// register (81h-8Fh). A device on a channel moves its data with read (memory
// to the device) or write (the device to memory) while the channel is
// unmasked and programmed for that direction.
//
// Emulated memory is the first megabyte; cycles that address above it read
// FFh (nothing answers on the bus) and their writes go nowhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/machine.h"

namespace zv {

class Dma {
 public:
  static constexpr int kChannels = 8;

  // Mode register bits 3-2: what a transfer does with memory.
  enum class Transfer : std::uint8_t { Verify = 0, ToMemory = 1, FromMemory = 2, Illegal = 3 };

  struct Channel {
    std::uint16_t baseAddress = 0, baseCount = 0;  // as programmed; reloaded by auto-initialise
    std::uint16_t address = 0, count = 0;          // current: count = units left - 1
    std::uint8_t page = 0;
    std::uint8_t mode = 0;
    bool masked = true;
  };

  explicit Dma(Machine& machine);
  ~Dma();
  Dma(const Dma&) = delete;
  Dma& operator=(const Dma&) = delete;

  // What one device-side call moved.
  struct Moved {
    std::size_t bytes = 0;
    bool terminalCount = false;  // the transfer's last unit was among them
  };

  // Device side. Both move whole units (a byte on 0-3, a word of two bytes on
  // 4-7) and stop at terminal count: after the last unit of the programmed
  // count + 1 the channel's status bit is set and, unless it auto-initialises,
  // the channel masks itself. Nothing moves while the channel is masked or set
  // for the other direction.
  Moved read(int channel, std::span<std::uint8_t> out);
  Moved write(int channel, std::span<const std::uint8_t> in);

  // A device waiting for its channel: called whenever the channel is unmasked,
  // so that a request made before the program opened the channel is served.
  void attach(int channel, std::function<void()> onUnmask);
  void detach(int channel);

  // Inspection.
  const Channel& channel(int n) const { return ch_[n]; }
  std::uint32_t physicalAddress(int channel) const;
  bool terminalCount(int channel) const;

 private:
  struct Controller {
    bool flipFlopHigh = false;
    std::uint8_t status = 0;  // bits 0-3: terminal count of channels 0-3 (of this controller)
    std::uint8_t temporary = 0;
  };
  static bool isWord(int channel) { return channel >= 4; }
  Controller& controllerOf(int channel) { return ctl_[channel >> 2]; }

  void writeController(int c, int reg, std::uint8_t v);
  std::uint8_t readController(int c, int reg);
  void writePage(std::uint16_t port, std::uint8_t v);
  std::uint8_t readPage(std::uint16_t port) const;
  void setMask(int channel, bool masked);
  Transfer transferOf(int channel) const;
  // One unit moved: advances address and count, handles terminal count.
  // Returns false when this was the last unit.
  bool step(int channel);
  std::uint32_t unitAddress(int channel) const;

  Machine& m_;
  std::array<Channel, kChannels> ch_{};
  std::array<Controller, 2> ctl_{};
  std::array<std::function<void()>, kChannels> waiting_{};
  std::array<std::uint8_t, 16> pagePorts_{};  // the page ports 80h-8Fh that no channel uses
};

}  // namespace zv
