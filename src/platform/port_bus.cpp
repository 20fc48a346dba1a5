#include "platform/port_bus.h"

namespace zv {

PortBus::PortBus() : route_(0x10000, 0) {}

void PortBus::map(std::uint16_t first, std::uint16_t last, In8 in, Out8 out, In16 in16, Out16 out16) {
  handlers_.push_back({std::move(in), std::move(out), std::move(in16), std::move(out16)});
  auto index = static_cast<std::uint16_t>(handlers_.size());
  for (std::uint32_t p = first; p <= last; ++p) route_[p] = index;
}

void PortBus::unmap(std::uint16_t first, std::uint16_t last) {
  for (std::uint32_t p = first; p <= last; ++p) route_[p] = 0;
}

std::uint8_t PortBus::in8(std::uint16_t port) {
  std::uint8_t v = 0xFF;
  if (auto r = route_[port]; r && handlers_[r - 1].in) v = handlers_[r - 1].in(port);
  if (recorder_) recorder_({PortAccess::Kind::In8, port, v});
  return v;
}

void PortBus::out8(std::uint16_t port, std::uint8_t value) {
  if (recorder_) recorder_({PortAccess::Kind::Out8, port, value});
  if (auto r = route_[port]; r && handlers_[r - 1].out) handlers_[r - 1].out(port, value);
}

std::uint16_t PortBus::in16(std::uint16_t port) {
  auto r = route_[port];
  if (r && handlers_[r - 1].in16) {
    std::uint16_t v = handlers_[r - 1].in16(port);
    if (recorder_) recorder_({PortAccess::Kind::In16, port, v});
    return v;
  }
  std::uint8_t lo = in8(port);
  std::uint8_t hi = in8(static_cast<std::uint16_t>(port + 1));
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void PortBus::out16(std::uint16_t port, std::uint16_t value) {
  auto r = route_[port];
  if (r && handlers_[r - 1].out16) {
    if (recorder_) recorder_({PortAccess::Kind::Out16, port, value});
    handlers_[r - 1].out16(port, value);
    return;
  }
  out8(port, static_cast<std::uint8_t>(value));
  out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace zv
