/*
 * Calls the DOS services through interrupt 21h as a program would and checks registers, memory and
 * captured output. DosRig builds a machine with a Dos over a temporary directory; its helpers load
 * the registers for open, read, seek, close and the memory calls, and a test looks at carry first,
 * then AX or BX. Names and buffers share one scratch segment. The later tests walk the chain of
 * memory blocks, read the environment back from emulated memory, and follow the ULTRASND setting
 * from there to the port where a whole Pc places its sound card.
 */
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "case_names.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kScratch = 0x20000;  // names and buffers (segment 2000h)
constexpr std::uint16_t kScratchSegment = kScratch >> 4;

// A temporary DOS directory with one 1000-byte file.
struct TempDir {
  // The process id and the test's name keep tests that run at the same time in separate
  // directories. Whatever an earlier process with the same id left there is removed before use.
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("zv-dos-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
    std::ofstream f(path / "DATA.BIN", std::ios::binary);
    // Byte i is i * 7 cut to 8 bits, the value fileByte() gives back for checking.
    for (int i = 0; i < 1000; ++i) f.put(static_cast<char>(i * 7));
    // A real directory, so that opening "sub" fails because of what it is and not because it is
    // missing.
    fs::create_directories(path / "sub");
  }
  ~TempDir() { fs::remove_all(path); }
};

// The order of members matters: config() runs while dos is being constructed and uses dir.path,
// and the sinks it sets up write to out and err. These must all be declared before dos.
struct DosRig {
  TempDir dir;
  Machine m;
  std::string out, err;
  Dos dos;

  explicit DosRig(std::vector<std::string> env = {}, std::uint32_t firstFree = memory_map::kDemoFreeMemory,
                  decltype(DosConfig::memoryFiles) memoryFiles = {})
      : dos(m, config(std::move(env), firstFree, std::move(memoryFiles))) {}

  DosConfig config(std::vector<std::string> env, std::uint32_t firstFree,
                   decltype(DosConfig::memoryFiles) memoryFiles) {
    DosConfig c;
    c.directory = dir.path;
    c.memoryFiles = std::move(memoryFiles);
    c.environment = std::move(env);
    c.firstFree = firstFree;
    // The sinks hold the rig's address, so a rig must not be copied or moved while its Dos is in
    // use.
    c.standardOutput = [this](std::string_view s) { out += s; };
    c.standardError = [this](std::string_view s) { err += s; };
    return c;
  }

  Regs call(Regs r) {
    m.intr(0x21, r);
    return r;
  }
  Regs open(const std::string& name, std::uint8_t mode = 0) {
    // The copied length includes the closing zero that DOS needs to find the end of the name at
    // 2000:0000.
    m.memory().copyIn(kScratch, name.c_str(), static_cast<std::uint32_t>(name.size() + 1));
    Regs r;
    r.setAx(0x3D, mode);
    r.ds = kScratchSegment;
    r.dx = 0;
    return call(r);
  }
  // The default buffer at offset 100h lies behind the name that open() puts at offset 0; the
  // longest name used here takes 201 bytes with its zero.
  Regs read(std::uint16_t handle, std::uint16_t count, std::uint16_t segment = kScratchSegment,
            std::uint16_t offset = 0x100) {
    Regs r;
    r.setAx(0x3F, 0);
    r.bx = handle;
    r.cx = count;
    r.ds = segment;
    r.dx = offset;
    return call(r);
  }
  Regs seek(std::uint16_t handle, std::uint8_t origin, std::int32_t offset) {
    Regs r;
    r.setAx(0x42, origin);
    r.bx = handle;
    // The signed offset travels as two halves in CX:DX: -20 becomes FFFFh and FFECh.
    r.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    return call(r);
  }
  Regs close(std::uint16_t handle) {
    Regs r;
    r.setAx(0x3E, 0);
    r.bx = handle;
    return call(r);
  }
  // BX is a size in paragraphs of 16 bytes for 48h (allocate) and 4Ah (resize). ES names the block
  // for 49h (free) and 4Ah.
  Regs memory(std::uint8_t function, std::uint16_t bx, std::uint16_t es = 0) {
    Regs r;
    r.setAx(function, 0);
    r.bx = bx;
    r.es = es;
    return call(r);
  }
};

std::uint8_t fileByte(std::uint32_t i) { return static_cast<std::uint8_t>(i * 7); }
// A seek answers with the new position in DX:AX, so 12345h comes back as DX 1 and AX 2345h.
std::uint32_t position(const Regs& r) { return (std::uint32_t{r.dx} << 16) | r.ax; }

// --- files

TEST(DosFiles, OpenReadSeekClose) {
  DosRig d;
  Regs r = d.open("data.bin");  // no exact match: found ignoring case
  ASSERT_FALSE(r.carry);
  const std::uint16_t h = r.ax;
  // Handles 0 to 4 belong to the standard devices.
  EXPECT_GE(h, 5);

  r = d.read(h, 100);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 100);
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(d.m.memory().read8(kScratch + 0x100 + i), fileByte(i));

  struct SeekCase {
    std::uint8_t origin;
    std::int32_t offset;
    std::uint32_t expected;
  };
  // The cases form a chain, so their order matters. The read above left the position at 100: 50
  // further is 150, 20 back is 130, and 10 before the end is 990. A seek past the end succeeds,
  // and the last case returns to 990 for the short read below.
  for (SeekCase s : {SeekCase{1, 50, 150}, SeekCase{1, -20, 130}, SeekCase{2, -10, 990}, SeekCase{0, 0x12345, 0x12345},
                     SeekCase{2, 0, 1000}, SeekCase{0, 990, 990}}) {
    r = d.seek(h, s.origin, s.offset);
    ASSERT_FALSE(r.carry);
    EXPECT_EQ(position(r), s.expected) << int{s.origin} << " " << s.offset;
  }
  r = d.read(h, 100);  // a short read at the end
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 10);
  EXPECT_EQ(d.m.memory().read8(kScratch + 0x100), fileByte(990));
  // At the end of the file a read gives a count of 0.
  EXPECT_EQ(d.read(h, 100).ax, 0);

  EXPECT_FALSE(d.close(h).carry);
  // The first close gave the handle up, so a second one finds nothing open under it.
  r = d.close(h);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kInvalidHandle);
  r = d.read(h, 1);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kInvalidHandle);
}

// A file held in memory answers every read and seek as the same bytes in
// a host file do, and is found before a host file of its name.
TEST(DosFiles, AFileInMemoryReadsAsAHostFileDoes) {
  // The same 1000 bytes as the host's DATA.BIN, so both handles must agree step by step.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  for (std::uint32_t i = 0; i < 1000; ++i) bytes->push_back(fileByte(i));
  // Three bytes under the host file's name: the length of a read tells which of the two was
  // opened.
  auto other = std::make_shared<const std::vector<std::uint8_t>>(3, std::uint8_t{0xAB});
  DosRig d({}, memory_map::kDemoFreeMemory, {{"MEM.BIN", bytes}, {"DATA.BIN", other}});
  // In lower case the name does not match the memory file DATA.BIN, so this opens the host's file.
  const Regs host = d.open("data.bin");
  const Regs memory = d.open("MEM.BIN");
  ASSERT_FALSE(host.carry);
  ASSERT_FALSE(memory.carry);
  struct Step {
    std::uint8_t origin;
    std::int32_t offset;
    std::uint16_t count;
  };
  // The steps continue from one another: after 100 bytes from the start, 50 further is 150. At 990
  // a request for 100 bytes gets 10, and at the end or at 2000 it gets 0.
  for (Step s : {Step{0, 0, 100}, Step{1, 50, 10}, Step{2, -10, 100}, Step{2, 0, 5}, Step{0, 2000, 4}}) {
    const Regs a = d.seek(host.ax, s.origin, s.offset);
    const Regs b = d.seek(memory.ax, s.origin, s.offset);
    ASSERT_EQ(b.carry, a.carry);
    EXPECT_EQ(position(b), position(a));
    const Regs readA = d.read(host.ax, s.count, kScratchSegment, 0x100);
    // The second read has its own buffer at 800h, so it cannot overwrite the bytes it is compared
    // with.
    const Regs readB = d.read(memory.ax, s.count, kScratchSegment, 0x800);
    ASSERT_EQ(readB.ax, readA.ax) << int{s.origin} << " " << s.offset;
    for (std::uint32_t i = 0; i < readA.ax; ++i)
      ASSERT_EQ(d.m.memory().read8(kScratch + 0x800 + i), d.m.memory().read8(kScratch + 0x100 + i));
  }
  EXPECT_FALSE(d.close(memory.ax).carry);
  // The exact name finds the memory file first.
  const Regs first = d.open("DATA.BIN");
  ASSERT_FALSE(first.carry);
  EXPECT_EQ(d.read(first.ax, 10).ax, 3);
}

class DosRefusedName : public ::testing::TestWithParam<std::string> {};

TEST_P(DosRefusedName, IsFileNotFound) {
  // DATA.BIN and sub exist in this rig, so "sub/../DATA.BIN" would reach a real file if the host
  // resolved the path; it must still be refused.
  DosRig d;
  Regs r = d.open(GetParam());
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kFileNotFound);
}

INSTANTIATE_TEST_SUITE_P(Names, DosRefusedName,
                         ::testing::Values("", ".", "..", "missing.bin", "sub", "../DATA.BIN", "sub/../DATA.BIN",
                                           "..\\DATA.BIN", "C:DATA.BIN", "/etc/passwd", "DATA.BIN\t",
                                           std::string(200, 'A')),
[](const ::testing::TestParamInfo<std::string>& i) {
  // The index keeps the test names distinct even where two parameters reduce to the same text.
  return std::to_string(i.index) + "_" + zv::names::caseName(i.param);
});

TEST(DosFiles, FilesAreForReadingOnly) {
  DosRig d;
  Regs r = d.open("DATA.BIN", 2);  // read/write
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kAccessDenied);
  r = d.open("DATA.BIN");
  ASSERT_FALSE(r.carry);
  Regs w;
  // Function 40h writes; on a handle opened for reading it must fail rather than report 0 bytes.
  w.setAx(0x40, 0);
  w.bx = r.ax;
  w.cx = 4;
  w = d.call(w);
  EXPECT_TRUE(w.carry);
  EXPECT_EQ(w.ax, dos_error::kAccessDenied);
}

TEST(DosFiles, AReadThatWouldPassTheFirstMegabyteIsRefusedWhole) {
  DosRig d;
  const std::uint16_t h = d.open("DATA.BIN").ax;
  const std::uint32_t top = 0xFFFF0;
  const std::uint8_t before = d.m.memory().read8(top);
  Regs r = d.read(h, 0x20, 0xFFFF, 0x0000);  // FFFF:0000 + 20h runs to 10000Fh
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kAccessDenied);
  EXPECT_EQ(d.m.memory().read8(top), before);
  r = d.read(h, 0x10, 0xFFFF, 0x0000);  // exactly to the end is fine, from position 0
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 0x10);
  // The second byte of the file lands here, which shows that the refused read did not move the
  // position.
  EXPECT_EQ(d.m.memory().read8(top + 1), fileByte(1));
}

TEST(DosFiles, SeekBeforeTheStartFailsAndKeepsThePosition) {
  DosRig d;
  const std::uint16_t h = d.open("DATA.BIN").ax;
  d.seek(h, 0, 40);
  // 40 - 41 would be position -1.
  Regs r = d.seek(h, 1, -41);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kSeekError);
  // Moving by 0 from the current position changes nothing and reports where the file stands.
  EXPECT_EQ(position(d.seek(h, 1, 0)), 40u);
}

TEST(DosFiles, HandleTableRunsOut) {
  DosRig d;
  // The lowest free handle is given out each time, from 5 up to one below kHandles.
  for (int i = 5; i < Dos::kHandles; ++i) ASSERT_EQ(d.open("DATA.BIN").ax, i);
  Regs r = d.open("DATA.BIN");
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kTooManyOpenFiles);
}

// --- console output

TEST(DosConsole, OutputGoesToTheSinksOfItsHandle) {
  DosRig d;
  // The backslash keeps two question marks and a bracket from forming a trigraph, which older C++
  // modes turn into another character.
  const std::string line = "gus? (Yes/No?\?)\r\n";
  d.m.memory().copyIn(kScratch, line.data(), static_cast<std::uint32_t>(line.size()));
  // Handle 1 is standard output and 2 is standard error; the same line must reach both sinks.
  for (std::uint16_t handle : {std::uint16_t{1}, std::uint16_t{2}}) {
    Regs r;
    r.setAx(0x40, 0);
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(line.size());
    r.ds = kScratchSegment;
    r = d.call(r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, line.size());
  }
  Regs c;
  c.setAx(0x02, 0);
  // Function 02h prints the character in DL, the low half of DX.
  c.dx = '5';
  d.call(c);
  // Function 09h prints up to the dollar sign, so "never" must not appear in the output.
  d.m.memory().copyIn(kScratch, "ok$never", 8);
  Regs s;
  s.setAx(0x09, 0);
  s.ds = kScratchSegment;
  d.call(s);
  EXPECT_EQ(d.out, line + "5ok");
  EXPECT_EQ(d.err, line);
}

TEST(DosVectors, SetAndGet) {
  DosRig d;
  Regs r;
  r.setAx(0x25, 0x71);
  r.ds = 0x1234;
  r.dx = 0x5678;
  d.call(r);
  // Cleared registers make sure that ES:BX holds the answer and not something left from the first
  // call.
  r = Regs{};
  r.setAx(0x35, 0x71);
  r = d.call(r);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
}

// --- memory blocks

TEST(DosMemory, AllocateResizeFreeAndTheLargestBlock) {
  DosRig d;
  // The segment of the first memory control block (MCB), the one-paragraph header that stands
  // before a block. A single block reaching to A000h therefore has one paragraph less than the
  // space.
  const std::uint16_t first = memory_map::kDemoFreeMemory >> 4;
  const std::uint16_t all = static_cast<std::uint16_t>(0xA000 - first - 1);

  Regs r = d.memory(0x48, 0xFFFF);  // more than can exist: tells the largest block
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kInsufficientMemory);
  EXPECT_EQ(r.bx, all);

  r = d.memory(0x48, 0x100);
  ASSERT_FALSE(r.carry);
  const std::uint16_t a = r.ax;
  EXPECT_EQ(a, first + 1);
  // An MCB starts with 'M' when another follows and 'Z' when it is the last; the owner's segment
  // is the word at offset 1.
  EXPECT_EQ(d.m.memory().read8(std::uint32_t{first} << 4), 'M');
  EXPECT_EQ(d.m.memory().read16((std::uint32_t{first} << 4) + 1), d.dos.pspSegment());
  EXPECT_EQ(d.m.memory().read8(std::uint32_t{a + 0x100u} << 4), 'Z');

  r = d.memory(0x48, 0x200);
  ASSERT_FALSE(r.carry);
  const std::uint16_t b = r.ax;
  // 100h paragraphs of a, then one for b's own MCB.
  EXPECT_EQ(b, a + 0x101);
  // 100h + 200h for the blocks and 2 for the further MCBs.
  EXPECT_EQ(d.memory(0x48, 0xFFFF).bx, all - 0x302);

  // a cannot grow into b; b can take everything behind it.
  r = d.memory(0x4A, 0x101, a);
  EXPECT_TRUE(r.carry);
  // A failed resize tells in BX the largest size the block could have, here the 100h it already
  // has.
  EXPECT_EQ(r.bx, 0x100);
  // What remains once a's 100h paragraphs and one more MCB are taken off, so b reaches A000h and
  // nothing is left to allocate.
  r = d.memory(0x4A, all - 0x101, b);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(d.memory(0x48, 0xFFFF).bx, 0);
  r = d.memory(0x4A, 0x10, b);  // shrinking gives the rest back
  EXPECT_FALSE(r.carry);
  // 100h for a, 10h for b and 2 for the MCBs.
  EXPECT_EQ(d.memory(0x48, 0xFFFF).bx, all - 0x112);

  EXPECT_FALSE(d.memory(0x49, 0, a).carry);
  EXPECT_EQ(d.memory(0x48, 0xFFFF).bx, all - 0x112);  // a's room is before b: not one block
  EXPECT_FALSE(d.memory(0x49, 0, b).carry);
  EXPECT_EQ(d.memory(0x48, 0xFFFF).bx, all);  // freed neighbours merge again

  r = d.memory(0x49, 0, a);  // already free
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kInvalidBlock);
  r = d.memory(0x4A, 0x10, 0x1234);  // no block there
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kInvalidBlock);
}

TEST(DosMemory, TheLargestBlockHoldsTheTransferBufferInBothLayouts) {
  for (std::uint32_t firstFree : {memory_map::kDemoFreeMemory, memory_map::kPlayerFreeMemory}) {
    DosRig d({}, firstFree);
    const std::uint16_t largest = d.memory(0x48, 0xFFFF).bx;
    Regs r = d.memory(0x48, largest);
    ASSERT_FALSE(r.carry);
    // The first block's data starts 16 bytes after firstFree because its MCB comes first.
    EXPECT_EQ(std::uint32_t{r.ax} << 4, firstFree + 16);
    EXPECT_LE(std::uint32_t{r.ax} << 4, memory_map::kTransferBuffer);
    EXPECT_EQ((std::uint32_t{r.ax} + largest) << 4, memory_map::kConventionalEnd);
    // The word at offset 2 of the PSP holds the segment just past the program's own memory, where
    // the MCB chain begins.
    EXPECT_EQ(d.m.memory().read16(memory_map::kPsp + 2), firstFree >> 4);
  }
}

TEST(DosMemory, ADamagedChainIsReportedNotFollowed) {
  DosRig d;
  const std::uint16_t a = d.memory(0x48, 0x10).ax;
  // Zero is neither 'M' nor 'Z', so the chain cannot be followed past this header.
  d.m.memory().write8(std::uint32_t{a + 0x10u} << 4, 0x00);  // the next MCB overwritten
  Regs r = d.memory(0x48, 0x10);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, dos_error::kChainDestroyed);
  // The letter is put right again so that the size word at offset 3 is the one thing wrong.
  d.m.memory().write8(std::uint32_t{a + 0x10u} << 4, 'Z');
  d.m.memory().write16((std::uint32_t{a + 0x10u} << 4) + 3, 0xF000);  // a size past A0000h
  EXPECT_EQ(d.memory(0x48, 0x10).ax, dos_error::kChainDestroyed);
}

// --- the program segment prefix and the environment

std::vector<std::string> blockStrings(const Memory& mem, std::uint32_t at, std::string* programName) {
  // Collects zero-ended strings from at until an empty one closes the list. Behind it stand a word
  // of 1 and the program's name, which goes out through programName.
  std::vector<std::string> out;
  std::string s;
  std::uint32_t i = 0;
  for (;; ++i) {
    char c = static_cast<char>(mem.read8(at + i));
    if (c == 0) {
      if (s.empty()) break;
      out.push_back(s);
      s.clear();
    } else {
      s.push_back(c);
    }
  }
  // i is still at the closing zero, so the word lies at i + 1 and the name at i + 3.
  EXPECT_EQ(mem.read16(at + i + 1), 1);
  programName->clear();
  for (std::uint32_t k = at + i + 3; mem.read8(k) != 0; ++k) programName->push_back(static_cast<char>(mem.read8(k)));
  return out;
}

TEST(DosEnvironment, BlockThroughThePspWithTheCardSettingAdded) {
  // Neither the lower-case name nor ULTRASNDX counts as the card's setting, so the default is
  // added in front. The last three entries are left out: one holds bytes above 7Fh, one has no
  // equals sign and one has no name.
  DosRig d({"PATH=/bin", "ultrasnd=lower", "ULTRASNDX=1", "BAD=\xC3\xA9", "NOEQUALS", "=x"});
  Regs r;
  r.setAx(0x62, 0);
  r = d.call(r);
  const std::uint32_t psp = std::uint32_t{r.bx} << 4;
  EXPECT_EQ(psp, memory_map::kPsp);
  // The PSP holds the environment's segment at offset 2Ch.
  const std::uint32_t env = std::uint32_t{d.m.memory().read16(psp + 0x2C)} << 4;
  EXPECT_EQ(env, memory_map::kEnvironment);
  std::string name;
  EXPECT_EQ(blockStrings(d.m.memory(), env, &name),
            (std::vector<std::string>{"ULTRASND=220,1,1,5,7", "PATH=/bin", "ultrasnd=lower", "ULTRASNDX=1"}));
  EXPECT_EQ(name, "C:\\ZORVEL.EXE");
  EXPECT_EQ(d.dos.environment(), blockStrings(d.m.memory(), env, &name));
}

TEST(DosEnvironment, AHostSettingIsKeptAndAnOversizeEnvironmentIsCut) {
  std::vector<std::string> env = {"ULTRASND=240,5,5,15,15"};
  for (int i = 0; i < 40; ++i) {
    std::string entry = std::to_string(i);
    entry.insert(entry.begin(), 'V');
    entry.push_back('=');
    entry.append(1000, 'x');
    env.push_back(entry);
  }
  DosRig d(env);
  std::string name;
  std::vector<std::string> in = blockStrings(d.m.memory(), memory_map::kEnvironment, &name);
  EXPECT_EQ(in.front(), "ULTRASND=240,5,5,15,15");
  // The setting and 32 of the 40 large entries: 23 + 10 * 1004 + 22 * 1005 bytes and 17 for the
  // end make 32190, and the 578 left are too few for another.
  EXPECT_EQ(in.size(), 33u);  // as many of the 1 KB entries as fit in 32 KB
  EXPECT_EQ(name, "C:\\ZORVEL.EXE");
  // The closing zero, the word 1, and the program's name with its zero; the entries are added
  // below.
  std::size_t used = 1 + 2 + name.size() + 1;
  for (const std::string& e : in) used += e.size() + 1;
  EXPECT_LE(used, memory_map::kEnvironmentSize);
  // A large entry takes at most 1005 bytes with its zero, so 1006 or more unused would mean that
  // one was dropped although it fitted.
  EXPECT_GT(used, memory_map::kEnvironmentSize - 1006);
}

// Host entries of 1 KB each, more than the 32 KB block holds.
std::vector<std::string> largeHostEnvironment() {
  std::vector<std::string> env;
  for (int i = 0; i < 40; ++i) {
    std::string entry(1, 'V');
    entry.append(std::to_string(i)).append(1, '=').append(1000, 'x');
    env.push_back(std::move(entry));
  }
  return env;
}

struct CardSettingCase {
  // Becomes part of the test's name, so it may hold only letters and digits here, without spaces.
  const char* name;
  std::vector<std::string> env;
  std::string first;  // the block's first entry
};

class DosCardSetting : public ::testing::TestWithParam<CardSettingCase> {};

// The card's setting always reaches the block, first and only once, as the
// user wrote it; the other entries follow in their order as far as they fit.
TEST_P(DosCardSetting, ComesFirstAsTheUserWroteIt) {
  DosRig d(GetParam().env);
  std::string name;
  const std::vector<std::string> in = blockStrings(d.m.memory(), memory_map::kEnvironment, &name);
  ASSERT_FALSE(in.empty());
  EXPECT_EQ(in.front(), GetParam().first);
  // The equals sign in the prefix keeps other names that begin the same way out of the count.
  EXPECT_EQ(std::count_if(in.begin(), in.end(), [](const std::string& e) { return e.starts_with("ULTRASND="); }), 1);
  EXPECT_EQ(name, "C:\\ZORVEL.EXE");
  std::size_t used = 1 + 2 + name.size() + 1;
  for (const std::string& e : in) used += e.size() + 1;
  EXPECT_LE(used, memory_map::kEnvironmentSize);
  EXPECT_EQ(d.dos.environment(), in);
}

// Puts the setting behind more entries than the block can hold: filled in plain order, the block
// would be full before reaching it.
std::vector<std::string> withCardLast(std::string card) {
  std::vector<std::string> env = largeHostEnvironment();
  env.push_back(std::move(card));
  return env;
}

// With a setting given twice the first one wins. A tab or bytes above 7Fh are kept in this entry,
// though another entry with such bytes is dropped. In the last case the 20 taken off is the length
// of "ULTRASND=250,1,1,5,7", so the commas fill the block exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosCardSetting,
    ::testing::Values(
        CardSettingCase{"SetAfterALargeEnvironment", withCardLast("ULTRASND=240,3,3,11,7"), "ULTRASND=240,3,3,11,7"},
        CardSettingCase{"UnsetAfterALargeEnvironment", largeHostEnvironment(), "ULTRASND=220,1,1,5,7"},
        CardSettingCase{"HoldingATab", {"PATH=/bin", "ULTRASND=\t240,3,3,11,7"}, "ULTRASND=\t240,3,3,11,7"},
        CardSettingCase{"HoldingBytesAbove7Fh", {"ULTRASND=2\xC3\xA9" "0,1,1,5,7"}, "ULTRASND=2\xC3\xA9" "0,1,1,5,7"},
        CardSettingCase{"Empty", {"ULTRASND="}, "ULTRASND="},
        CardSettingCase{"SetTwice", {"ULTRASND=230,1,1,5,7", "A=1", "ULTRASND=240,1,1,5,7"}, "ULTRASND=230,1,1,5,7"},
        // Cut to the block less its end (the empty string, the word 1,
        // "C:\\ZORVEL.EXE" and its zero: 17 bytes) and the entry's own zero.
        CardSettingCase{"LongerThanTheBlock", {"ULTRASND=250,1,1,5,7" + std::string(40000, ',')},
                        "ULTRASND=250,1,1,5,7" + std::string(memory_map::kEnvironmentSize - 17 - 1 - 20, ',')}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DosPc, ACardSetAfterALargeEnvironmentIsFound) {
  PcConfig config;
  config.environment = withCardLast("ULTRASND=240,3,3,11,7");
  // The setting passes through the whole Pc here, so losing it in the environment would put the
  // card at the default 220h.
  Pc pc(config);
  EXPECT_EQ(pc.gf1.basePort(), 0x240);
}

struct PortCase {
  std::vector<std::string> env;
  std::uint16_t port;
};

class UltrasndPort : public ::testing::TestWithParam<PortCase> {};

// The port is 200h plus 10h times the second character: '6' gives 260h. '7', 'A', a value that is
// too short and a missing setting give 0, which stands for no port.
TEST_P(UltrasndPort, NamesTheCardsPortBySecondCharacter) {
  EXPECT_EQ(ultrasndPort(GetParam().env), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UltrasndPort,
    ::testing::Values(PortCase{{"ULTRASND=220,1,1,5,7"}, 0x220}, PortCase{{"ULTRASND=260,7,7,12,9"}, 0x260},
                      PortCase{{"ULTRASND=210"}, 0x210}, PortCase{{"ULTRASND=270,1,1,5,7"}, 0},
                      PortCase{{"ULTRASND=2A0,1,1,5,7"}, 0}, PortCase{{"ULTRASND=2"}, 0}, PortCase{{"ULTRASND="}, 0},
                      PortCase{{"ultrasnd=220"}, 0}, PortCase{{}, 0},
                      PortCase{{"ULTRASND=230", "ULTRASND=240"}, 0x230}),
[](const ::testing::TestParamInfo<PortCase>& i) {
  std::string all;
  for (const auto& e : i.param.env) all += e + " ";
  return std::to_string(i.index) + "_" + zv::names::caseName(all);
});

TEST(DosPc, TheCardSitsWhereTheEnvironmentSaysOrNowhere) {
  struct Case {
    std::vector<std::string> env;
    std::uint16_t port;
  };
  // With nothing set the added default puts the card at 220h; a setting that names no port leaves
  // the machine without one and is not replaced by the default.
  for (const Case& c : {Case{{}, 0x220}, Case{{"ULTRASND=240,3,3,11,7"}, 0x240}, Case{{"ULTRASND=2X0"}, 0}}) {
    PcConfig config;
    config.environment = c.env;
    Pc pc(config);
    EXPECT_EQ(pc.gf1.basePort(), c.port);
    // Port 322h belongs to a card based at 220h and keeps the value written. With the card at 240h
    // or absent nothing answers there, and the read gives FFh.
    pc.machine.out8(0x220 + 0x102, 3);
    EXPECT_EQ(pc.machine.in8(0x220 + 0x102), c.port == 0x220 ? 3 : 0xFF);
  }
}

}  // namespace
}  // namespace zv
