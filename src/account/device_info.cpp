/*
 * Describes this computer for linking, using GLib for the host name and for UTF-8 handling, and
 * supplies the clock and overflow-safe addition used for link deadlines.
 */
#include "account/device_info.h"

#include <glib.h>

#include <chrono>
#include <limits>

#include "records/json_value.h"

namespace qw::account {
namespace {

constexpr std::size_t kMaxNameCharacters = 100;

}  // namespace

std::optional<std::string> device_name_from(std::string_view raw) {
  if (!records::is_valid_utf8(raw)) return std::nullopt;
  std::string_view text = raw;
  // Trimming steps one code point at a time and tests Unicode white space, so non-ASCII spaces at
  // either end are removed too; the earlier UTF-8 check keeps these steps within whole characters.
  while (!text.empty() && g_unichar_isspace(g_utf8_get_char(text.data()))) {
    text.remove_prefix(static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data()));
  }
  while (!text.empty()) {
    const char* last = g_utf8_find_prev_char(text.data(), text.data() + text.size());
    if (last == nullptr || !g_unichar_isspace(g_utf8_get_char(last))) break;
    text = text.substr(0, static_cast<std::size_t>(last - text.data()));
  }
  std::size_t end = 0;
  // end advances one character per step, so 150 two-byte characters stop at 100 characters, that
  // is 200 bytes.
  for (std::size_t count = 0; end < text.size() && count < kMaxNameCharacters; ++count) {
    end = static_cast<std::size_t>(g_utf8_next_char(text.data() + end) - text.data());
  }
  // An empty or all-white-space name gives none.
  if (end == 0) return std::nullopt;
  return std::string(text.substr(0, end));
}

DeviceInfo device_info() {
  DeviceInfo info;
  info.device_name = device_name_from(g_get_host_name());
  info.app_version = QW_VERSION;
  return info;
}

std::uint64_t now_unix_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock before 1970 gives a negative count, which is clamped to 0.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Example: a = max - 1 and b = 5 gives max instead of wrapping round to 3.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace qw::account
