/*
 * Drives a PortBus through byte and word accesses and checks the value a read gives, what the
 * device saw and what the recorder saw. Bench wires three logging devices to one bus. The
 * parameterised test plays each AccessCase on a recording Bench through the ordinary calls, then
 * on a fresh one without a recorder through the direct calls, and expects the same device log from
 * both. The remaining tests cover unmapping, remapping and the limit on live mappings.
 */
#include "platform/port_bus.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "case_names.h"

namespace zv {
namespace {

using Kind = PortAccess::Kind;

// A device with byte handlers only (ports 10h-11h, plain functions), one with
// word handlers too (20h-21h, plain functions), one through closures with a
// read handler only (30h), and nothing at 40h. Every device logs what reaches
// it, as "kind, port, value".
struct Bench {
  struct Device {
    std::vector<PortAccess> reached;
    std::uint8_t byte = 0;
  };
  PortBus bus;
  Device bytes, words, reads;
  std::vector<PortAccess> recorded;

  // The handlers and the recorder hold pointers into this Bench (&bytes, &words and this), so it
  // must stay where it was built. With record false no recorder is set, and the bus is then
  // expected to offer direct access.
  explicit Bench(bool record = true) {
    PortBus::Handlers b{&bytes};
    b.in8 = [](void* d, std::uint16_t p) {
      auto& dev = *static_cast<Device*>(d);
      // The value is the port plus one, so the halves of a split word can be told apart: ports 10h
      // and 11h give 11h and 12h, which make 1211h with the lower port in the low byte.
      dev.reached.push_back({Kind::In8, p, static_cast<std::uint16_t>(p + 1)});
      return static_cast<std::uint8_t>(p + 1);
    };
    b.out8 = [](void* d, std::uint16_t p, std::uint8_t v) {
      static_cast<Device*>(d)->reached.push_back({Kind::Out8, p, v});
    };
    bus.map(0x10, 0x11, b);
    // The copy keeps both byte handlers, so a word access wrongly split in two would still be
    // answered here, but would log two byte entries instead of one In16 or Out16.
    PortBus::Handlers w = b;
    w.device = &words;
    w.in16 = [](void* d, std::uint16_t p) {
      static_cast<Device*>(d)->reached.push_back({Kind::In16, p, 0xBEEF});
      return std::uint16_t{0xBEEF};
    };
    w.out16 = [](void* d, std::uint16_t p, std::uint16_t v) {
      static_cast<Device*>(d)->reached.push_back({Kind::Out16, p, v});
    };
    bus.map(0x20, 0x21, w);
    // The write handler is left empty: a write to 30h reaches no device, yet the recorder still
    // gets it.
    bus.map(0x30, 0x30, [this](std::uint16_t p) -> std::uint8_t {
      reads.reached.push_back({Kind::In8, p, 0x5A});
      return 0x5A;
    }, {});
    if (record) bus.setRecorder([this](const PortAccess& a) { recorded.push_back(a); });
  }
  // Joins the logs device by device, not in order of time. This is enough because a case touches
  // one device at most, and the order within each log is kept.
  std::vector<PortAccess> allReached() const {
    std::vector<PortAccess> all = bytes.reached;
    all.insert(all.end(), words.reached.begin(), words.reached.end());
    all.insert(all.end(), reads.reached.begin(), reads.reached.end());
    return all;
  }
};

struct AccessCase {
  const char* what;
  PortAccess access;                      // what the program does (value: what it writes)
  std::uint16_t read;                     // what a read gives
  std::vector<PortAccess> reached;        // what the device saw
  std::vector<PortAccess> recorded;       // what the recorder saw
};

class PortBusAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(PortBusAccess, ReachesTheDeviceAndTheRecorder) {
  const AccessCase& c = GetParam();
  Bench b;
  // Writes leave this at 0, which is why their cases give 0 as the read value.
  std::uint16_t got = 0;
  switch (c.access.kind) {
    case Kind::In8: got = b.bus.in8(c.access.port); break;
    case Kind::In16: got = b.bus.in16(c.access.port); break;
    case Kind::Out8: b.bus.out8(c.access.port, static_cast<std::uint8_t>(c.access.value)); break;
    case Kind::Out16: b.bus.out16(c.access.port, c.access.value); break;
  }
  EXPECT_EQ(got, c.read);
  EXPECT_EQ(b.allReached(), c.reached);
  EXPECT_EQ(b.recorded, c.recorded);
  EXPECT_FALSE(b.bus.direct());

  // Without a recorder the direct way does the same to the devices.
  Bench d(false);
  ASSERT_TRUE(d.bus.direct());
  got = 0;
  switch (c.access.kind) {
    case Kind::In8: got = d.bus.directIn8(c.access.port); break;
    case Kind::In16: got = d.bus.directIn16(c.access.port); break;
    case Kind::Out8: d.bus.directOut8(c.access.port, static_cast<std::uint8_t>(c.access.value)); break;
    case Kind::Out16: d.bus.directOut16(c.access.port, c.access.value); break;
  }
  EXPECT_EQ(got, c.read);
  EXPECT_EQ(d.allReached(), c.reached);
  // Direct access can be turned off even when no recorder is set.
  d.bus.allowDirect(false);
  EXPECT_FALSE(d.bus.direct());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortBusAccess,
    ::testing::Values(
        AccessCase{"byte read from plain handlers", {Kind::In8, 0x11, 0}, 0x12,
                   {{Kind::In8, 0x11, 0x12}}, {{Kind::In8, 0x11, 0x12}}},
        AccessCase{"byte write to plain handlers", {Kind::Out8, 0x10, 0x77}, 0,
                   {{Kind::Out8, 0x10, 0x77}}, {{Kind::Out8, 0x10, 0x77}}},
        AccessCase{"word read without word handlers is two byte reads", {Kind::In16, 0x10, 0}, 0x1211,
                   {{Kind::In8, 0x10, 0x11}, {Kind::In8, 0x11, 0x12}},
                   {{Kind::In8, 0x10, 0x11}, {Kind::In8, 0x11, 0x12}}},
        AccessCase{"word write without word handlers is two byte writes, low first", {Kind::Out16, 0x10, 0xA1B2}, 0,
                   {{Kind::Out8, 0x10, 0xB2}, {Kind::Out8, 0x11, 0xA1}},
                   {{Kind::Out8, 0x10, 0xB2}, {Kind::Out8, 0x11, 0xA1}}},
        AccessCase{"word read through word handlers is one access", {Kind::In16, 0x20, 0}, 0xBEEF,
                   {{Kind::In16, 0x20, 0xBEEF}}, {{Kind::In16, 0x20, 0xBEEF}}},
        AccessCase{"word write through word handlers is one access", {Kind::Out16, 0x20, 0x1234}, 0,
                   {{Kind::Out16, 0x20, 0x1234}}, {{Kind::Out16, 0x20, 0x1234}}},
        AccessCase{"closure device read", {Kind::In8, 0x30, 0}, 0x5A, {{Kind::In8, 0x30, 0x5A}},
                   {{Kind::In8, 0x30, 0x5A}}},
        AccessCase{"closure device without a write handler takes nothing", {Kind::Out8, 0x30, 0x01}, 0, {},
                   {{Kind::Out8, 0x30, 0x01}}},
        AccessCase{"unclaimed port reads FFh", {Kind::In8, 0x40, 0}, 0xFF, {}, {{Kind::In8, 0x40, 0xFF}}},
        AccessCase{"unclaimed word reads FFFFh as two bytes", {Kind::In16, 0x40, 0}, 0xFFFF, {},
                   {{Kind::In8, 0x40, 0xFF}, {Kind::In8, 0x41, 0xFF}}},
        AccessCase{"unclaimed port ignores a write", {Kind::Out8, 0x40, 0x99}, 0, {},
                   {{Kind::Out8, 0x40, 0x99}}}),
    zv::names::ByWhat());

TEST(PortBus, UnmappedAndRemappedPortsGoWhereTheLastMappingSends) {
  Bench b;
  b.bus.unmap(0x11, 0x11);
  EXPECT_EQ(b.bus.in8(0x11), 0xFF);
  EXPECT_EQ(b.bus.in8(0x10), 0x11);
  b.bus.map(0x10, 0x10, PortBus::Handlers{});  // claimed, with no handlers
  EXPECT_EQ(b.bus.in8(0x10), 0xFF);
  b.bus.out8(0x10, 1);
  EXPECT_EQ(b.bytes.reached.size(), 1u);  // only the read before
}

// A device remapped over and over (a card moved from port to port) frees its
// old places; only mappings live at once are bounded.
TEST(PortBus, RemappingReusesThePlacesOfMappingsNoPortRoutesToAnyMore) {
  PortBus bus;
  PortBus::Handlers h{};
  h.in8 = [](void* d, std::uint16_t) { return *static_cast<std::uint8_t*>(d); };
  std::uint8_t values[2] = {0x11, 0x22};
  // Each turn replaces the whole of 300h-30Fh and one of eight ports at 200h-207h, so at most nine
  // mappings stay routed however long this runs. Odd turns use values[1]: port 207h (n & 7 is 7)
  // therefore reads 22h and 206h reads 11h, and the last turn is odd, so 30Fh reads 22h.
  for (int n = 0; n < 10 * static_cast<int>(PortBus::kMaxMappings); ++n) {
    h.device = &values[n & 1];
    const auto port = static_cast<std::uint16_t>(0x200 + (n & 7));
    bus.map(port, port, h);
    bus.map(0x300, 0x30F, h);
  }
  EXPECT_EQ(bus.in8(0x207), 0x22);
  EXPECT_EQ(bus.in8(0x206), 0x11);
  EXPECT_EQ(bus.in8(0x30F), 0x22);

  PortBus full;
  std::size_t mapped = 0;
  // Only the exception ends this loop. The throwing call skips ++mapped, so mapped counts the
  // mappings that succeeded and is also the port of the one refused, which must still read FFh.
  EXPECT_THROW(
      for (;; ++mapped) {
        h.device = &values[mapped & 1];
        full.map(static_cast<std::uint16_t>(mapped), static_cast<std::uint16_t>(mapped), h);
      },
      std::length_error);
  EXPECT_EQ(mapped, PortBus::kMaxMappings - 1);
  EXPECT_EQ(full.in8(0), 0x11);
  EXPECT_EQ(full.in8(static_cast<std::uint16_t>(mapped - 1)), values[(mapped - 1) & 1]);
  EXPECT_EQ(full.in8(static_cast<std::uint16_t>(mapped)), 0xFF);
  full.unmap(0, 0);  // one place free again
  // h still holds the device set for the refused attempt, &values[mapped & 1], hence the value
  // expected below.
  full.map(0x1000, 0x1000, h);
  EXPECT_EQ(full.in8(0x1000), values[mapped & 1]);
}

}  // namespace
}  // namespace zv
