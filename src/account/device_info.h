#pragma once
// This computer as the service is told about it when linking, and the clock of link deadlines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw::account {

struct DeviceInfo {
  std::optional<std::string> device_name;  // JSON null when the computer has no name
  std::string platform = "linux";
  std::string app_version;
};

// The host name, trimmed, at most 100 characters.
DeviceInfo device_info();

// A raw name trimmed of white space at both ends and cut to its first 100 characters (not
// bytes); none when nothing is left or the name is not valid UTF-8.
std::optional<std::string> device_name_from(std::string_view raw);

// Whole seconds since 1970 (0 for a clock set before then).
std::uint64_t now_unix_seconds();

// a + b, or the largest value when that would overflow.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

}  // namespace qw::account
