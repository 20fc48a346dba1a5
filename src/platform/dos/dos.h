#pragma once
// The DOS services the programs use, on INT 21h with DOS's own register
// conventions (failure: carry set, AX the error code):
//   02h character out, 09h '$' string out, 25h/35h set/get vector,
//   30h version, 3Dh open, 3Eh close, 3Fh read, 40h write, 42h seek,
//   48h allocate, 49h free, 4Ah resize, 4Ch exit, 62h get PSP.
//
// Files are the host files of one directory, opened read-only by plain name;
// memory blocks are kept in an MCB chain in conventional memory from the
// first free paragraph to A0000h, as DOS keeps them; the program segment
// prefix points to the environment block.
//
//   dos.cpp         dispatch, console output, vectors, the PSP
//   dos_files.cpp   handles and host files
//   dos_memory.cpp  the MCB chain
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_environment.h"
#include "platform/machine.h"
#include "platform/memory_map.h"

namespace zv {

struct DosConfig {
  // The current directory: the only place files are looked up.
  std::filesystem::path directory = ".";
  // Files held in memory, by plain name: opened as the directory's files
  // are, and found before them (a host that has the module as bytes).
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> memoryFiles;
  // NAME=value entries; ULTRASND is added when absent (dosEnvironment).
  std::vector<std::string> environment = hostEnvironment();
  // Linear address of the first free paragraph: the program and its heap lie below.
  std::uint32_t firstFree = memory_map::kDemoFreeMemory;
  std::string programName = "C:\\ZORVEL.EXE";
  // Where handles 1 (and 0) and 2 write; empty: the host's stdout and stderr.
  std::function<void(std::string_view)> standardOutput;
  std::function<void(std::string_view)> standardError;
};

// DOS error codes.
namespace dos_error {
constexpr std::uint16_t kInvalidFunction = 0x01;
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kTooManyOpenFiles = 0x04;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kChainDestroyed = 0x07;
constexpr std::uint16_t kInsufficientMemory = 0x08;
constexpr std::uint16_t kInvalidBlock = 0x09;
constexpr std::uint16_t kSeekError = 0x19;
}  // namespace dos_error

class Dos {
 public:
  static constexpr int kHandles = 20;  // the program's handle table, as FILES=20 gives
  static constexpr std::uint16_t kChainEnd = memory_map::kConventionalEnd >> 4;

  Dos(Machine& machine, DosConfig config);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // INT 21h.
  void call(Regs& r);

  // The entries that are in the environment block.
  const std::vector<std::string>& environment() const { return environment_; }
  std::uint16_t pspSegment() const { return memory_map::kPsp >> 4; }
  std::uint16_t firstMcb() const { return firstMcb_; }

 private:
  enum class Kind : std::uint8_t { Closed, Input, Output, Error, Null, File };
  struct Handle {
    Kind kind = Kind::Closed;
    int fd = -1;
    std::uint32_t position = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> memory;  // a memory file instead of fd
  };
  struct Mcb {
    std::uint16_t segment;  // of the MCB itself; the block starts one paragraph later
    std::uint8_t type;      // 'M', or 'Z' for the last
    std::uint16_t owner;    // PSP segment, 0 = free
    std::uint16_t size;     // paragraphs
  };

  // dos.cpp
  void writeConsole(Kind kind, std::string_view text);
  void outputString(Regs& r);
  void setupPsp();
  static void fail(Regs& r, std::uint16_t code);
  static void succeed(Regs& r) { r.carry = false; }

  // dos_files.cpp
  void open(Regs& r);
  void close(Regs& r);
  void read(Regs& r);
  void write(Regs& r);
  void seek(Regs& r);
  Handle* handle(std::uint16_t n);
  int openHostFile(const std::string& name, std::uint16_t& error) const;
  void closeAll();

  // dos_memory.cpp
  void initChain();
  bool readMcb(std::uint16_t segment, Mcb& out) const;
  void writeMcb(const Mcb& mcb);
  // The chain from the first MCB, free neighbours merged; false when it is damaged.
  bool chain(std::vector<Mcb>& out);
  void allocate(Regs& r);
  void free(Regs& r);
  void resize(Regs& r);

  Machine& m_;
  DosConfig config_;
  std::vector<std::string> environment_;
  std::array<Handle, kHandles> handles_{};
  std::uint16_t firstMcb_ = 0;
  FarPtr previousVector_;
};

}  // namespace zv
