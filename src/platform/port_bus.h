#pragma once
// The I/O port space: 65,536 byte ports routed to the devices that claim them.
#include <cstdint>
#include <functional>
#include <vector>

namespace zv {

// One port access, as a recorder sees it.
struct PortAccess {
  enum class Kind : std::uint8_t { In8, Out8, In16, Out16 };
  Kind kind;
  std::uint16_t port;
  std::uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

class PortBus {
 public:
  using In8 = std::function<std::uint8_t(std::uint16_t port)>;
  using Out8 = std::function<void(std::uint16_t port, std::uint8_t value)>;
  using In16 = std::function<std::uint16_t(std::uint16_t port)>;
  using Out16 = std::function<void(std::uint16_t port, std::uint16_t value)>;

  PortBus();

  // Claims ports first..last. Word handlers are optional: without them a word
  // access is two byte accesses, low port first.
  void map(std::uint16_t first, std::uint16_t last, In8 in, Out8 out, In16 in16 = {},
           Out16 out16 = {});
  void unmap(std::uint16_t first, std::uint16_t last);

  // Unclaimed ports read FFh (a floating ISA bus) and ignore writes.
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  std::uint16_t in16(std::uint16_t port);
  void out16(std::uint16_t port, std::uint16_t value);

  // Every access is also handed to the recorder, when one is set.
  void setRecorder(std::function<void(const PortAccess&)> recorder) { recorder_ = std::move(recorder); }

 private:
  struct Handler {
    In8 in;
    Out8 out;
    In16 in16;
    Out16 out16;
  };
  std::vector<Handler> handlers_;
  std::vector<std::uint16_t> route_;  // port -> handler index + 1, 0 = none
  std::function<void(const PortAccess&)> recorder_;
};

}  // namespace zv
