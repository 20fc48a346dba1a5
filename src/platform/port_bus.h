#pragma once
// The I/O port space: 65,536 byte ports routed to the devices that claim them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

  // A device's handlers as plain functions on the device's own object: an
  // access is one indirect call, with no closure in between. A missing
  // handler (nullptr) acts as one that is not there: reads give FFh, writes
  // go nowhere, and a word access is two byte accesses.
  struct Handlers {
    void* device = nullptr;
    std::uint8_t (*in8)(void* device, std::uint16_t port) = nullptr;
    void (*out8)(void* device, std::uint16_t port, std::uint8_t value) = nullptr;
    std::uint16_t (*in16)(void* device, std::uint16_t port) = nullptr;
    void (*out16)(void* device, std::uint16_t port, std::uint16_t value) = nullptr;
  };

  // Mappings live at once, the unclaimed ports' own included. A mapping
  // whose ports all went to others or were unmapped frees its place.
  static constexpr std::size_t kMaxMappings = 128;

  PortBus();

  // Claims ports first..last. Word handlers are optional: without them a word
  // access is two byte accesses, low port first.
  void map(std::uint16_t first, std::uint16_t last, In8 in, Out8 out, In16 in16 = {},
           Out16 out16 = {});
  void map(std::uint16_t first, std::uint16_t last, const Handlers& handlers);
  void unmap(std::uint16_t first, std::uint16_t last);

  // Unclaimed ports read FFh (a floating ISA bus) and ignore writes.
  std::uint8_t in8(std::uint16_t port) {
    const std::uint8_t v = directIn8(port);
    if (recorder_) recorder_({PortAccess::Kind::In8, port, v});
    return v;
  }
  void out8(std::uint16_t port, std::uint8_t value) {
    if (recorder_) recorder_({PortAccess::Kind::Out8, port, value});
    directOut8(port, value);
  }
  std::uint16_t in16(std::uint16_t port) {
    const Handlers& h = handlers_[route_[port]];
    if (!h.in16) return bytePairIn(port);
    const std::uint16_t v = h.in16(h.device, port);
    if (recorder_) recorder_({PortAccess::Kind::In16, port, v});
    return v;
  }
  void out16(std::uint16_t port, std::uint16_t value) {
    const Handlers& h = handlers_[route_[port]];
    if (!h.out16) return bytePairOut(port, value);
    if (recorder_) recorder_({PortAccess::Kind::Out16, port, value});
    h.out16(h.device, port, value);
  }

  // Every access is also handed to the recorder, when one is set.
  void setRecorder(std::function<void(const PortAccess&)> recorder) {
    recorder_ = std::move(recorder);
    direct_ = directAllowed_ && !recorder_;
  }

  // The direct way: the handler alone, for a bus with no recorder whose
  // owner allows it (a machine in real time does its own work around every
  // access and allows it never). Where direct() holds, each of these is the
  // access above.
  bool direct() const { return direct_; }
  void allowDirect(bool allowed) {
    directAllowed_ = allowed;
    direct_ = directAllowed_ && !recorder_;
  }
  std::uint8_t directIn8(std::uint16_t port) {
    const Handlers& h = handlers_[route_[port]];
    return h.in8(h.device, port);
  }
  void directOut8(std::uint16_t port, std::uint8_t value) {
    const Handlers& h = handlers_[route_[port]];
    h.out8(h.device, port, value);
  }
  std::uint16_t directIn16(std::uint16_t port) {
    const Handlers& h = handlers_[route_[port]];
    return h.in16 ? h.in16(h.device, port) : bytePairIn(port);
  }
  void directOut16(std::uint16_t port, std::uint16_t value) {
    const Handlers& h = handlers_[route_[port]];
    if (h.out16) {
      h.out16(h.device, port, value);
    } else {
      bytePairOut(port, value);
    }
  }

 private:
  // A word access to a device without word handlers: low port first.
  std::uint16_t bytePairIn(std::uint16_t port);
  void bytePairOut(std::uint16_t port, std::uint16_t value);

  // The closures of the std::function form, kept where the handlers point.
  struct Closures {
    In8 in;
    Out8 out;
    In16 in16;
    Out16 out16;
  };
  // Sends ports first..last to handlers_[slot].
  void route(std::uint16_t first, std::uint16_t last, std::uint8_t slot);

  // handlers_[0] claims nothing: unrouted ports land there. A byte handler
  // that is missing stands in the table as one of these.
  static std::uint8_t floatingIn8(void*, std::uint16_t) { return 0xFF; }
  static void ignoredOut8(void*, std::uint16_t, std::uint8_t) {}
  std::array<Handlers, kMaxMappings> handlers_;
  std::array<std::uint32_t, kMaxMappings> claimed_{};  // ports routed to each
  std::unique_ptr<std::uint8_t[]> route_;              // port -> index into handlers_
  std::vector<std::unique_ptr<Closures>> closures_;
  std::function<void(const PortAccess&)> recorder_;
  bool directAllowed_ = true;
  bool direct_ = true;
};

}  // namespace zv
