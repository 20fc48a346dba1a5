#include "platform/key_codes.h"

#include <array>
#include <cctype>
#include <string>

namespace zv {

namespace {

// Scan codes of the printable ASCII characters 20h-7Eh.
constexpr std::array<std::uint8_t, 95> kPrintableScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

struct Named {
  std::string_view name;
  Key key;
};

constexpr Named kNamed[] = {
    {"esc", {0x1B, 0x01}},   {"enter", {0x0D, 0x1C}}, {"space", {0x20, 0x39}},
    {"tab", {0x09, 0x0F}},   {"backspace", {0x08, 0x0E}}, {"comma", {0x2C, 0x33}},
    {"f1", {0, 0x3B}},       {"f2", {0, 0x3C}},       {"f3", {0, 0x3D}},
    {"f4", {0, 0x3E}},       {"f5", {0, 0x3F}},       {"f6", {0, 0x40}},
    {"f7", {0, 0x41}},       {"f8", {0, 0x42}},       {"f9", {0, 0x43}},
    {"f10", {0, 0x44}},      {"f11", {0, 0x85}},      {"f12", {0, 0x86}},
    {"home", {0, 0x47}},     {"up", {0, 0x48}},       {"pgup", {0, 0x49}},
    {"left", {0, 0x4B}},     {"right", {0, 0x4D}},    {"end", {0, 0x4F}},
    {"down", {0, 0x50}},     {"pgdn", {0, 0x51}},     {"ins", {0, 0x52}},
    {"del", {0, 0x53}},
};

}  // namespace

Key keyForAscii(std::uint8_t c) {
  switch (c) {
    case 0x08: return {c, 0x0E};  // backspace
    case 0x09: return {c, 0x0F};  // tab
    case 0x0A: return {c, 0x1C};  // Ctrl+Enter
    case 0x0D: return {c, 0x1C};  // enter
    case 0x1B: return {c, 0x01};  // escape
    default: break;
  }
  if (c >= 0x20 && c <= 0x7E) return {c, kPrintableScan[c - 0x20]};
  if (c >= 0x01 && c <= 0x1A) return {c, kPrintableScan['a' + c - 1 - 0x20]};  // Ctrl+letter
  return {c, 0};
}

std::optional<Key> keyNamed(std::string_view name) {
  if (name.size() == 1) {
    auto c = static_cast<std::uint8_t>(name[0]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    return keyForAscii(c);
  }
  std::string lower(name);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const Named& n : kNamed)
    if (n.name == lower) return n.key;
  return std::nullopt;
}

std::vector<std::string_view> keyNames() {
  std::vector<std::string_view> names;
  for (const Named& n : kNamed) names.push_back(n.name);
  return names;
}

}  // namespace zv
