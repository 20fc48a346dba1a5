/*
 * Writes to the emulated card through Gf1Registers and then looks at the card's own voices and
 * DRAM, so an error shared by a write and its read-back would still show. Other tests record the
 * port traffic to check that interrupts stay off during voice writes and that port 0 produces no
 * access. The last one takes the port from the program's environment.
 */
#include "player/card/gf1_register_access.h"

#include <gtest/gtest.h>

#include "platform/data_area.h"
#include "platform/dma.h"
#include "platform/gf1/gf1.h"
#include "platform/machine.h"
#include "platform/dos/dos.h"
#include "player/card/card_config.h"
#include "player/module_player.h"

namespace zv::player {
namespace {

constexpr std::uint16_t kBase = 0x240;

// The machine is declared first because the other members are built on it. Card and registers must
// share one base port, or no write arrives.
struct Card {
  Machine machine;
  Dma dma{machine};
  Gf1 gf1{machine, dma, kBase};
  Gf1Registers regs{machine, kBase};
};

TEST(Gf1Registers, VoiceAddressesReachTheCardAsByteAddresses) {
  struct Case {
    std::uint32_t address;
    bool data16;
    std::uint16_t high, low;
    std::uint32_t cardSees;  // the byte address in the voice register (16-bit form for 16-bit data)
  };
  // An 8-bit address splits into its bits from 7 up and its low 7 bits shifted left by 9: 12345h
  // gives 246h and 45h << 9 = 8A00h. For 16-bit data the top two bits stay and the rest is halved:
  // 52346h keeps 40000h and adds 091A3h, which makes 491A3h.
  for (const Case& c : {Case{0x00000, false, 0x0000, 0x0000, 0x00000}, Case{0x12345, false, 0x0246, 0x8A00, 0x12345},
                        Case{0xFFFFF, false, 0x1FFF, 0xFE00, 0xFFFFF},
                        Case{0x52346, true, 0x0923, 0x4600, 0x491A3},
                        Case{0xFFFFE, true, 0x1BFF, 0xFE00, 0xDFFFF}}) {
    EXPECT_EQ(voiceAddressHigh(c.address, c.data16), c.high) << std::hex << c.address;
    EXPECT_EQ(voiceAddressLow(c.address, c.data16), c.low) << std::hex << c.address;
    Card card;
    card.regs.voiceWrite16(3, gf1reg::kLoopStartHigh, voiceAddressHigh(c.address, c.data16));
    card.regs.voiceWrite16(3, gf1reg::kLoopStartLow, voiceAddressLow(c.address, c.data16));
    EXPECT_EQ(Gf1Voice::byteAddress(card.gf1.voice(3).start), c.cardSees) << std::hex << c.address;
  }
}

TEST(Gf1Registers, AVoiceWriteIsOneUnitWithInterruptsOff) {
  Card card;
  int writesWithInterruptsOn = 0;
  card.machine.portBus().setRecorder([&](const PortAccess& a) {
    // Reads are left out of the count; an interrupt between the writes could change the selected
    // voice or register before the value goes out.
    if (a.kind != PortAccess::Kind::In8 && card.machine.interruptsEnabled()) ++writesWithInterruptsOn;
  });
  card.regs.voiceWrite16(5, gf1reg::kFrequency, 0x1234);
  card.regs.voiceWrite8(6, gf1reg::kPan, 0x0F);
  EXPECT_EQ(writesWithInterruptsOn, 0);
  EXPECT_TRUE(card.machine.interruptsEnabled());
  EXPECT_EQ(card.gf1.voice(5).frequency, 0x1234);
  EXPECT_EQ(card.gf1.voice(6).pan, 0x0F);
}

TEST(Gf1Registers, DramBytesByFullAddress) {
  Card card;
  for (std::uint32_t a : {0x00000u, 0x0FFFFu, 0x10000u, 0x3FFFFu, 0xFFFFFu}) {
    card.regs.pokeDram(a, static_cast<std::uint8_t>(a ^ 0x5A));
    EXPECT_EQ(card.gf1.dram()[a], static_cast<std::uint8_t>(a ^ 0x5A)) << std::hex << a;
    EXPECT_EQ(card.regs.peekDram(a), static_cast<std::uint8_t>(a ^ 0x5A)) << std::hex << a;
  }
}

TEST(Gf1Registers, PortZeroReachesNoPort) {
  Machine machine;
  int accesses = 0;
  machine.portBus().setRecorder([&](const PortAccess&) { ++accesses; });
  Gf1Registers regs(machine, 0);
  regs.voiceWrite16(0, gf1reg::kCurrentVolume, 0x4000);
  regs.pokeDram(0x100, 1);
  regs.delay(Gf1Registers::kResetDelay);
  EXPECT_EQ(regs.peekDram(0x100), 0);
  EXPECT_EQ(regs.read8(gf1reg::kDmaControl), 0);
  EXPECT_EQ(accesses, 0);
}

// The whole way: DOS gives the environment through the PSP, and the card
// answers at the port the variable names.
TEST(CardSettings, ComeFromTheProgramsEnvironment) {
  Machine machine;
  DosConfig config;
  config.environment = {"PATH=C:\\", "ULTRASND=260,7,7,12,9"};
  Dos dos(machine, config);
  Dma dma(machine);
  // The card sits at 260h, not at kBase, so the poke below arrives only if the variable's port was
  // read as hexadecimal.
  Gf1 gf1(machine, dma, 0x260);
  DataArea data;
  ModulePlayer player(machine, data);
  SetCardIrq(player, UltrasndIrq(player));
  SetCardDma(player, UltrasndDma(player));
  SetCardPort(player, UltrasndPort(player));
  EXPECT_EQ(player.card.cardPort, 0x260);
  EXPECT_EQ(player.card.cardDma, 7);
  EXPECT_EQ(player.card.cardIrq, 12);
  Gf1Registers regs(machine, player.card.cardPort);
  regs.pokeDram(0x1234, 0x77);
  EXPECT_EQ(gf1.dram()[0x1234], 0x77);
}

}  // namespace
}  // namespace zv::player
