#pragma once
// Semantic versions (major.minor.patch, an optional pre-release and build part) and their order.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qw::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
  std::string build;                     // kept for display, ignored by the order

  std::string to_string() const;
};

// Strict form: no leading "v", no leading zeros in numbers, no empty identifiers.
std::optional<Version> parse_version(std::string_view text);

// Precedence order: a pre-release is older than its release, and the build part does not count.
std::strong_ordering compare(const Version& a, const Version& b);
inline bool is_newer(const Version& candidate, const Version& running) { return compare(candidate, running) > 0; }

}  // namespace qw::updater
