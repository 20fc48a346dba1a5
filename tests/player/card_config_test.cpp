#include "player/card/card_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data_area.h"
#include "platform/machine.h"
#include "platform/memory_map.h"
#include "player/module_player.h"
#include "case_names.h"

namespace zv::player {
namespace {

// A machine whose DOS answers only "get PSP" and whose PSP names an
// environment block holding the given strings. The block sits where a long
// one has room behind it.
constexpr std::uint32_t kEnvBlock = 0x20000;

struct EnvMachine {
  explicit EnvMachine(const std::vector<std::string>& strings) {
    constexpr std::uint16_t kPspSegment = memory_map::kPsp >> 4;
    machine.setVector(0x21, machine.registerNative([](Regs& r) {
      if (r.ah() == 0x62) r.bx = kPspSegment;
    }));
    machine.memory().write16(memory_map::kPsp + memory_map::kPspEnvSegmentOffset, kEnvBlock >> 4);
    std::uint32_t at = kEnvBlock;
    for (const std::string& s : strings) {
      machine.memory().copyIn(at, s.data(), static_cast<std::uint32_t>(s.size()));
      at += static_cast<std::uint32_t>(s.size());
      machine.memory().write8(at++, 0);
    }
    machine.memory().write8(at, 0);
  }
  Machine machine;
  DataArea data;
  ModulePlayer player{machine, data};
};

struct ConfigCase {
  std::vector<std::string> environment;
  std::uint16_t port;
  std::uint8_t dma;
  std::uint8_t irq;
};

class UltrasndReaders : public testing::TestWithParam<ConfigCase> {};

TEST_P(UltrasndReaders, ReadPortDmaAndIrq) {
  const ConfigCase& c = GetParam();
  EnvMachine env(c.environment);
  EXPECT_EQ(UltrasndPort(env.player), c.port);
  EXPECT_EQ(UltrasndDma(env.player), c.dma);
  EXPECT_EQ(UltrasndIrq(env.player), c.irq);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UltrasndReaders,
    testing::Values(
        ConfigCase{{"PATH=C:\\"}, 0, 0, 0},                                 // unset
        ConfigCase{{"PATH=C:\\", "ULTRASND=220,1,1,5,7"}, 0x220, 1, 5},     // the usual five fields
        ConfigCase{{"ULTRASND=240,5,5,15,15"}, 0x240, 5, 15},               // cut to 12, IRQ still whole
        ConfigCase{{"ULTRASND=260,7,7,12,9"}, 0x260, 7, 12},
        ConfigCase{{"ULTRASND=240,3,3,11,7"}, 0x240, 3, 11},
        ConfigCase{{"ultrasnd=220,1,1,5,7"}, 0, 0, 0},                      // the match is case-sensitive
        ConfigCase{{"ULTRASNDX=220,1,1,5,7"}, 0, 0, 0},                     // the name must end at '='
        ConfigCase{{"ULTRASND2=210,1,1,5,7", "ULTRASND=230,3,3,7,7"}, 0x230, 3, 7},
        ConfigCase{{"ULTRASND="}, 0, 0, 0},
        ConfigCase{{"ULTRASND=220"}, 0x220, 0, 0},                          // fields missing
        ConfigCase{{"ULTRASND=220,1"}, 0x220, 1, 0},                        // DMA is the last field
        ConfigCase{{"ULTRASND=220,1,1,11"}, 0x220, 1, 11},                  // IRQ is the last field
        ConfigCase{{"ULTRASND=22000,1,1,15,7"}, 0x220, 1, 0},               // IRQ runs into the cut
        ConfigCase{{"ULTRASND=200,1,1,5,7"}, 0, 1, 5},                      // no port table entry for '0'
        ConfigCase{{"ULTRASND=270,1,1,5,7"}, 0, 1, 5},
        ConfigCase{{"ULTRASND=2"}, 0, 0, 0},
        ConfigCase{{"ULTRASND=220,2,2,4,7"}, 0x220, 0, 0},                  // no latch code for DMA 2, IRQ 4
        ConfigCase{{"ULTRASND=220,8,8,16,7"}, 0x220, 0, 0},                 // beyond the tables
        ConfigCase{{"ULTRASND=220,9,1,25,7"}, 0x220, 0, 0},                 // 25 is no IRQ of the card
        ConfigCase{{"ULTRASND=220,,1,115,7"}, 0x220, 0, 0},                 // empty field, three digits
        ConfigCase{{"ULTRASND=220,x,1,5 ,7"}, 0x220, 0, 0}),
[](const ::testing::TestParamInfo<ConfigCase>& i) {
  std::string all;
  for (const auto& e : i.param.environment) all += e + " ";
  return std::to_string(i.index) + "_" + zv::names::caseName(all);
});

TEST(FindEnvValue, CopiesAtMostTwelveCharacters) {
  EnvMachine env({"ULTRASND=240,5,5,15,15"});
  EnvValue v;
  v.fill('#');
  EXPECT_TRUE(FindEnvValue(env.machine, "ULTRASND", v));
  EXPECT_EQ(std::string(v.data()), "240,5,5,15,1");
  EXPECT_FALSE(FindEnvValue(env.machine, "", v));
  EXPECT_EQ(v[0], 0);
}

TEST(FindEnvValue, StopsAtTheScanLimitOfABlockWithoutEnd) {
  // One string filling the block up to offset 7FFEh; the variable starts at
  // 7FFFh, where the scan stops.
  std::string filler(0x7FFE, 'A');
  EnvMachine env({filler, "ULTRASND=220,1,1,5,7"});
  EnvValue v;
  EXPECT_FALSE(FindEnvValue(env.machine, "ULTRASND", v));
  EXPECT_EQ(v[0], 0);
}

TEST(FindEnvValue, NoDosMeansNoEnvironment) {
  Machine machine;  // nothing behind INT 21h
  EnvValue v;
  EXPECT_FALSE(FindEnvValue(machine, "ULTRASND", v));
  EXPECT_EQ(v[0], 0);
}

TEST(LatchCodes, NeverReadBeyondTheTables) {
  struct Case {
    std::uint16_t number;
    std::uint8_t irq, dma;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 0}, Case{5, 2, 3}, Case{7, 4, 5}, Case{8, 0, 0},
                        Case{15, 7, 0}, Case{16, 0, 0}, Case{17, 0, 0}, Case{31, 0, 0}, Case{0xFFFF, 0, 0}}) {
    EXPECT_EQ(irqLatchCode(c.number), c.irq) << c.number;
    EXPECT_EQ(dmaLatchCode(c.number), c.dma) << c.number;
  }
}

TEST(MixerInputs, SwitchesOnlyTheirOwnBits) {
  Machine machine;
  DataArea data;
  ModulePlayer player(machine, data);
  struct Case {
    std::uint8_t on, lineBit, micBit;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 4}, Case{2, 0, 4}}) {
    SetLineIn(player, c.on);
    SetMicIn(player, c.on);
    EXPECT_EQ(player.card.mixLineInBit, c.lineBit) << int{c.on};
    EXPECT_EQ(player.card.mixMicBit, c.micBit) << int{c.on};
  }
}

}  // namespace
}  // namespace zv::player
