#include "platform/dos/dos_environment.h"

#include <algorithm>

extern char** environ;

namespace zv {

namespace {

constexpr std::string_view kUltrasndName = "ULTRASND=";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// DOS strings are single bytes closed by a zero: only printable ASCII gets
// through unchanged.
bool dosCanCarry(std::string_view entry) {
  auto eq = entry.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  return std::all_of(entry.begin(), entry.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::vector<std::string> hostEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

std::vector<std::string> dosEnvironment(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  std::string card;
  for (const std::string& e : entries) {
    if (startsWith(e, kUltrasndName)) {
      // The first one is the setting, as a host lookup finds it; DOS keeps a name once.
      if (card.empty()) card = e;
      continue;
    }
    if (dosCanCarry(e)) out.push_back(e);
  }
  // The card's setting goes in whatever its bytes (a zero cannot be among
  // them): the readers of the value decide what it means. First, so that a
  // large host environment cannot push it out of the block.
  out.insert(out.begin(), card.empty() ? std::string(kDefaultUltrasnd) : card);
  return out;
}

std::vector<std::string> writeEnvironmentBlock(Memory& memory, std::uint32_t address, std::uint32_t size,
                                               const std::vector<std::string>& entries,
                                               std::string_view programName) {
  // DOS paths are at most 127 characters.
  programName = programName.substr(0, 127);
  // The closing empty string, the word 1 and the name with its zero.
  const std::uint32_t tail = static_cast<std::uint32_t>(1 + 2 + programName.size() + 1);
  std::vector<std::string> placed;
  auto block = memory.span(address, size);
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  if (size < tail) return placed;
  std::uint32_t at = 0;
  for (const std::string& e : entries) {
    const std::uint32_t room = size - tail - at;
    std::string_view put = e;
    // The card's setting is never left out: its readers look at its first
    // characters, so a value longer than the room is cut to it.
    if (startsWith(e, kUltrasndName) && put.size() >= room && room > kUltrasndName.size()) {
      put = put.substr(0, room - 1);
    }
    if (put.size() >= room) continue;
    const auto need = static_cast<std::uint32_t>(put.size() + 1);
    std::copy(put.begin(), put.end(), block.begin() + at);
    at += need;  // the zero is already there
    placed.emplace_back(put);
  }
  at += 1;  // the empty string that ends the list
  block[at] = 1;
  block[at + 1] = 0;
  std::copy(programName.begin(), programName.end(), block.begin() + at + 2);
  return placed;
}

std::uint16_t ultrasndPort(const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    if (!startsWith(e, kUltrasndName)) continue;
    std::string_view value = std::string_view(e).substr(kUltrasndName.size());
    if (value.size() < 2 || value[1] < '1' || value[1] > '6') return 0;
    return static_cast<std::uint16_t>(0x200 + (value[1] - '0') * 0x10);
  }
  return 0;
}

}  // namespace zv
