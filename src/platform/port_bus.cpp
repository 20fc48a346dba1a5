/*
 * Keeps the table that leads from each port to a slot of handlers. Both forms of map() end in
 * route(), which moves ports between slots and counts the ports of each; a slot whose count falls
 * to zero can be taken by a later mapping. Slot 0 serves the unclaimed ports.
 */
#include "platform/port_bus.h"

#include <stdexcept>

namespace zv {

// make_unique zeroes the table, so all ports start in slot 0, as its count of 10000h says.
PortBus::PortBus() : route_(std::make_unique<std::uint8_t[]>(0x10000)) {
  handlers_[0].in8 = floatingIn8;
  handlers_[0].out8 = ignoredOut8;
  claimed_[0] = 0x10000;
}

void PortBus::map(std::uint16_t first, std::uint16_t last, In8 in, Out8 out, In16 in16, Out16 out16) {
  // Held by pointer so that the address in Handlers stays valid when the vector grows.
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
  // The search skips slot 0, which must stay reserved even if its count reaches zero.
  std::size_t slot = 1;
  while (slot < kMaxMappings && claimed_[slot] != 0) ++slot;
  if (slot == kMaxMappings) throw std::length_error("port bus: too many mappings");
  Handlers& h = handlers_[slot];
  h = handlers;
  if (!h.in8) h.in8 = floatingIn8;
  if (!h.out8) h.out8 = ignoredOut8;
  route(first, last, static_cast<std::uint8_t>(slot));
}

void PortBus::unmap(std::uint16_t first, std::uint16_t last) { route(first, last, 0); }

void PortBus::route(std::uint16_t first, std::uint16_t last, std::uint8_t slot) {
  // The counter is 32 bits wide because a 16-bit one would wrap after FFFFh and never pass last.
  for (std::uint32_t p = first; p <= last; ++p) {
    --claimed_[route_[p]];
    route_[p] = slot;
    ++claimed_[slot];
  }
}

std::uint16_t PortBus::bytePairIn(std::uint16_t port) {
  const std::uint8_t lo = in8(port);
  // The cast wraps the port number: a word at FFFFh takes its high byte from port 0.
  const std::uint8_t hi = in8(static_cast<std::uint16_t>(port + 1));
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

void PortBus::bytePairOut(std::uint16_t port, std::uint16_t value) {
  out8(port, static_cast<std::uint8_t>(value));
  out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace zv
