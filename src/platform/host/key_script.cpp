/*
 * Splits a key script into items and replays them against a running count of retraces. The first
 * bad item throws, so a caller gets the whole list or none of it. The player compares its count
 * with each key's own number, so the script need not be sorted.
 */
#include "platform/host/key_script.h"

#include <algorithm>
#include <charconv>

#include "platform/key_codes.h"

namespace zv::host {

namespace {

// Far beyond any run (about four days of frames), small enough that counting never overflows.
constexpr std::int64_t kLastRetrace = 24'000'000;

[[noreturn]] void fail(std::size_t item, std::string_view text, const std::string& why) {
  throw std::invalid_argument("key " + std::to_string(item) + " (\"" + std::string(text) + "\"): " + why);
}

ScriptedKey parseItem(std::size_t item, std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) fail(item, text, "expected N:KEY");
  std::string_view number = text.substr(0, colon), name = text.substr(colon + 1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // from_chars stops quietly at the first character it cannot use: "12x" gives 12, and only the
  // end check rejects it.
  if (number.empty() || ec != std::errc{} || end != number.data() + number.size() || n < 1 || n > kLastRetrace)
    fail(item, text, "N must be a retrace number from 1 to " + std::to_string(kLastRetrace));
  auto key = keyNamed(name);
  if (!key) fail(item, text, "unknown key \"" + std::string(name) + "\"");
  return {n, *key};
}

}  // namespace

std::vector<ScriptedKey> parseKeyScript(std::string_view script) {
  std::vector<ScriptedKey> keys;
  if (script.empty()) return keys;
  std::size_t start = 0;
  for (std::size_t item = 1;; ++item) {
    // A trailing comma leaves an empty last item, which parseItem rejects for its missing colon.
    auto comma = script.find(',', start);
    std::size_t length = comma == std::string_view::npos ? std::string_view::npos : comma - start;
    std::string_view text = script.substr(start, length);
    keys.push_back(parseItem(item, text));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return keys;
}

void KeyScriptPlayer::retrace(Keyboard& keyboard) {
  ++count_;
  // "3:b,1:a,3:c" pushes a at retrace 1, then b and c at 3, in script order.
  for (const ScriptedKey& k : keys_)
    if (k.retrace == count_) keyboard.push(k.key);
}

bool KeyScriptPlayer::pending() const {
  // Strictly greater: keys due at count_ were already pushed by retrace().
  return std::any_of(keys_.begin(), keys_.end(), [&](const ScriptedKey& k) { return k.retrace > count_; });
}

}  // namespace zv::host
