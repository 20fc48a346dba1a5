#include "gf1play/port_watch.h"

namespace gf1play {
namespace {

// The card's ports, from its base: the mix control to the register control
// (000h..00Fh), then voice select to memory data (102h..107h).
constexpr std::uint16_t kLowPorts = 0x10;
constexpr std::uint16_t kVoiceSelect = 0x102;
constexpr std::uint16_t kRegisterSelect = 0x103;
constexpr std::uint16_t kDataLow = 0x104;
constexpr std::uint16_t kDataHigh = 0x105;
constexpr std::uint16_t kDram = 0x107;

}  // namespace

std::optional<CardAccess> PortWatch::take(std::uint16_t base, const zv::PortAccess& a) {
  if (base == 0 || a.port < base) return std::nullopt;
  const auto offset = static_cast<std::uint16_t>(a.port - base);
  if (offset >= kLowPorts && (offset < kVoiceSelect || offset > kDram)) return std::nullopt;
  CardAccess c;
  c.port = a.port;
  c.value = a.value;
  c.write = a.kind == zv::PortAccess::Kind::Out8 || a.kind == zv::PortAccess::Kind::Out16;
  c.bits = a.kind == zv::PortAccess::Kind::In16 || a.kind == zv::PortAccess::Kind::Out16 ? 16 : 8;
  if (offset == kDataLow || offset == kDataHigh) c.reg = selectedRegister_;
  if (c.write && offset == kRegisterSelect) selectedRegister_ = static_cast<std::uint8_t>(a.value);
  // A word written at the voice select port sets the register select too.
  if (c.write && offset == kVoiceSelect && c.bits == 16) selectedRegister_ = static_cast<std::uint8_t>(a.value >> 8);
  return c;
}

}  // namespace gf1play
