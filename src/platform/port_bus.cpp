#include "platform/port_bus.h"

#include <stdexcept>

namespace zv {

PortBus::PortBus() : handlers_(1), route_(0x10000, 0) {}

void PortBus::map(std::uint16_t first, std::uint16_t last, In8 in, Out8 out, In16 in16, Out16 out16) {
  auto& c = *closures_.emplace_back(
      std::make_unique<Closures>(Closures{std::move(in), std::move(out), std::move(in16), std::move(out16)}));
  Handlers h{&c};
  if (c.in) h.in8 = [](void* d, std::uint16_t p) { return static_cast<Closures*>(d)->in(p); };
  if (c.out) h.out8 = [](void* d, std::uint16_t p, std::uint8_t v) { static_cast<Closures*>(d)->out(p, v); };
  if (c.in16) h.in16 = [](void* d, std::uint16_t p) { return static_cast<Closures*>(d)->in16(p); };
  if (c.out16) h.out16 = [](void* d, std::uint16_t p, std::uint16_t v) { static_cast<Closures*>(d)->out16(p, v); };
  map(first, last, h);
}

void PortBus::map(std::uint16_t first, std::uint16_t last, const Handlers& handlers) {
  // The route holds 16-bit indexes; a bus remapped that often is a fault.
  if (handlers_.size() > 0xFFFF) throw std::length_error("port bus: too many mappings");
  handlers_.push_back(handlers);
  const auto index = static_cast<std::uint16_t>(handlers_.size() - 1);
  for (std::uint32_t p = first; p <= last; ++p) route_[p] = index;
}

void PortBus::unmap(std::uint16_t first, std::uint16_t last) {
  for (std::uint32_t p = first; p <= last; ++p) route_[p] = 0;
}

std::uint16_t PortBus::bytePairIn(std::uint16_t port) {
  const std::uint8_t lo = in8(port);
  const std::uint8_t hi = in8(static_cast<std::uint16_t>(port + 1));
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void PortBus::bytePairOut(std::uint16_t port, std::uint16_t value) {
  out8(port, static_cast<std::uint8_t>(value));
  out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace zv
