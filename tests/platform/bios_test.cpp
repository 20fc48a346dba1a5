/*
 * Raises interrupts 10h, 11h and 16h on a small machine and checks the registers that come back,
 * the card's mode and the bytes left in memory. BiosRig joins machine, card, keyboard and BIOS,
 * and a test builds its own, so no mode or key carries over to the next. The font tests follow a
 * far pointer from a register pair or a vector to eight-byte glyphs. The keyboard tests push keys
 * straight into the shared buffer and fetch them through the BIOS.
 */
#include "platform/bios.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/memory_map.h"

namespace zv {
namespace {

// The BIOS is built from the other three members, so it must stay declared after them: members are
// constructed in the order of declaration, whatever the initialiser list says.
struct BiosRig {
  explicit BiosRig(bool coprocessor = true) : vga(m), bios(m, vga, keyboard, coprocessor) {}
  Machine m;
  Vga vga;
  Keyboard keyboard;
  Bios bios;

  Regs call(std::uint8_t n, std::uint16_t ax, std::uint16_t bx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    m.intr(n, r);
    return r;
  }
  // A glyph is eight bytes and code counts from the table's own start, so 'A' (65) lies at offset
  // 520. For a table that begins at character 128 the caller subtracts 128 first.
  std::array<std::uint8_t, 8> glyph(FarPtr table, int code) {
    std::array<std::uint8_t, 8> g;
    m.memory().copyOut(table.linear() + 8u * code, g.data(), 8);
    return g;
  }
};

TEST(BiosFont, PointerComesFromVector43hAndShowsTheRomSet) {
  BiosRig pc;
  // AX 1130h asks where a font lies and BH picks which one: 1 here, 3 and 0 further down.
  Regs r = pc.call(0x10, 0x1130, 0x0100);
  FarPtr table{r.es, r.bp};
  EXPECT_EQ(table, pc.m.vector(0x43));
  // The whole set lies inside the first megabyte, clear of the vector table.
  EXPECT_GE(table.linear(), 0xC0000u);
  // 256 glyphs of 8 bytes make 2048; the end may touch 100000h but not pass it.
  EXPECT_LE(table.linear() + 2048, 0x100000u);
  EXPECT_EQ(r.dl(), 24);  // 25 rows
  EXPECT_EQ(r.cx, 16);    // the text mode's character height
  pc.call(0x10, 0x0013);
  // CX follows the current mode, not the table: the same request gave 16 in text mode.
  EXPECT_EQ(pc.call(0x10, 0x1130, 0x0100).cx, 8);

  using Glyph = std::array<std::uint8_t, 8>;
  EXPECT_EQ(pc.glyph(table, 'A'), (Glyph{0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}));
  // 254: the small filled square in the middle of the cell.
  EXPECT_EQ(pc.glyph(table, 254), (Glyph{0x00, 0x00, 0x3C, 0x3C, 0x3C, 0x3C, 0x00, 0x00}));
  // 219: the full block; 0 and the space are blank.
  EXPECT_EQ(pc.glyph(table, 219), (Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(pc.glyph(table, 0), Glyph{});
  EXPECT_EQ(pc.glyph(table, ' '), Glyph{});

  // The system BIOS's half set at F000:FA6E and the upper half behind
  // vector 1Fh are the same glyphs.
  Regs low = pc.call(0x10, 0x1130, 0x0300);
  EXPECT_EQ((FarPtr{low.es, low.bp}), (FarPtr{0xF000, 0xFA6E}));
  EXPECT_EQ(pc.glyph({low.es, low.bp}, 'A'), pc.glyph(table, 'A'));
  EXPECT_EQ(pc.glyph({low.es, low.bp}, 127), pc.glyph(table, 127));
  Regs high = pc.call(0x10, 0x1130, 0x0000);
  EXPECT_EQ((FarPtr{high.es, high.bp}), pc.m.vector(0x1F));
  EXPECT_EQ(pc.glyph({high.es, high.bp}, 254 - 128), pc.glyph(table, 254));
}

TEST(BiosFont, EveryVisibleCharacterHasItsOwnGlyph) {
  BiosRig pc;
  FarPtr table = pc.m.vector(0x43);
  std::set<std::array<std::uint8_t, 8>> seen;
  for (int code = 0x21; code <= 0x7E; ++code) {
    auto g = pc.glyph(table, code);
    EXPECT_NE(g, (std::array<std::uint8_t, 8>{})) << code;
    // insert gives false in second when an equal glyph is already in the set.
    EXPECT_TRUE(seen.insert(g).second) << "glyph of " << code << " repeats another";
  }
  for (int code = 128; code < 255; ++code) EXPECT_NE(pc.glyph(table, code), (std::array<std::uint8_t, 8>{})) << code;
}

TEST(BiosVideo, ModeSetReachesTheCardAndTheDataArea) {
  BiosRig pc;
  // A value other than zero goes in first, so the zero read later proves that the mode set cleared
  // it.
  pc.m.memory().write8(memory_map::kVgaFrame, 9);
  pc.call(0x10, 0x0013);
  EXPECT_EQ(pc.vga.mode(), 0x13);
  EXPECT_EQ(pc.m.memory().read8(memory_map::kVgaFrame), 0);
  EXPECT_EQ(pc.call(0x10, 0x0F00).al(), 0x13);
  pc.call(0x10, 0x0003);
  EXPECT_EQ(pc.vga.mode(), 3);
  EXPECT_EQ(pc.call(0x10, 0x0F00).ax, 0x5003);  // 80 columns, mode 3
  pc.call(0x10, 0x0012);                         // a mode this card does not offer changes nothing
  EXPECT_EQ(pc.vga.mode(), 3);
}

TEST(BiosEquipment, Bit1TellsWhetherACoprocessorIsThere) {
  EXPECT_EQ(BiosRig(true).call(0x11, 0).ax & 0x0002, 0x0002);
  EXPECT_EQ(BiosRig(false).call(0x11, 0).ax & 0x0002, 0x0000);
}

TEST(BiosKeyboard, TestLeavesTheKeyAndReadTakesIt) {
  BiosRig pc;
  Regs r = pc.call(0x16, 0x0100);
  EXPECT_TRUE(r.zero);
  pc.keyboard.push({'y', 0x15});
  pc.keyboard.push({0, 0x4B});  // left arrow
  // Both services are asked in turn about the same key; the second could not see 1579h (scan code
  // 15h, 'y' 79h) if the first had taken it.
  for (int service : {0x0100, 0x1100}) {
    r = pc.call(0x16, static_cast<std::uint16_t>(service));
    EXPECT_FALSE(r.zero);
    EXPECT_EQ(r.ax, 0x1579);
  }
  EXPECT_EQ(pc.call(0x16, 0x0000).ax, 0x1579);
  EXPECT_EQ(pc.call(0x16, 0x1000).ax, 0x4B00);  // extended: AL 0, AH the scan code
  EXPECT_TRUE(pc.call(0x16, 0x0100).zero);
}

TEST(BiosKeyboard, ReadWithNothingToComeInVirtualTimeAnswersEnter) {
  BiosRig pc;
  EXPECT_EQ(pc.call(0x16, 0x0000).ax, 0x1C0D);
}

TEST(BiosKeyboard, HooksSupplyKeysWhenTheBufferIsEmpty) {
  BiosRig pc;
  int polls = 0;
  // The counter lets this hook push 'j' just once. The buffer is therefore empty again at the last
  // read, and the second hook's 'n' answers it as 316Eh.
  pc.bios.setKeyHooks({[&] {
                         if (++polls == 1) pc.keyboard.push({'j', 0x24});
                       },
                       [] { return Key{'n', 0x31}; }});
  EXPECT_EQ(pc.call(0x16, 0x0100).ax, 0x246A);
  EXPECT_EQ(pc.call(0x16, 0x0000).ax, 0x246A);
  EXPECT_EQ(pc.call(0x16, 0x0000).ax, 0x316E);
}

TEST(Keyboard, AFullBufferDropsFurtherKeys) {
  Keyboard k;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(k.push({static_cast<std::uint8_t>('a' + i), 0}));
  EXPECT_FALSE(k.push({'z', 0}));
  EXPECT_EQ(k.size(), 15u);
  EXPECT_EQ(k.pop()->ascii, 'a');
}

}  // namespace
}  // namespace zv
