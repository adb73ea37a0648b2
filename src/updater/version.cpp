/*
 * Parses strict semantic version text into a Version, writes it back as text and orders two
 * versions. parse_version works from the end: it cuts the build part off at the first '+', then
 * the pre-release at the first '-' in what remains, and requires exactly three numeric core parts.
 * compare weighs the three core numbers first, then the pre-release identifiers one by one.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>

namespace qw::updater {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Rejects "01" but accepts "0". from_chars fails past the uint64 range, so a part such as
// "18446744073709551616" gives nothing.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Always yields at least one part, so "" gives one empty part and "a..b" gives an empty middle
// one, which the callers' is_identifier checks reject.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Numeric identifiers rank below alphanumeric ones, so "9" is older than "alpha". Two numbers are
// compared by length and then by text: "9" vs "10" gives less.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_number = is_digits(a);
  bool b_number = is_digits(b);
  if (a_number && b_number) {
    // Numbers have no leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string Version::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  // The first identifier follows a '-' and the rest follow a '.': {"rc","1"} gives "1.2.3-rc.1".
  for (std::size_t i = 0; i < pre_release.size(); ++i) text += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) text += "+" + build;
  return text;
}

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  // Because the build is cut off first, a '-' inside it, as in "1.0.0+a-b", stays in the build. A
  // second '-' after the first, as in "1.0.0-x-y", stays inside the identifier "x-y".
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (auto part : split(build, '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!is_identifier(part)) return std::nullopt;
      if (is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]);
  auto minor = number(core[1]);
  auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release is newer than any of its pre-releases.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // When all shared identifiers are equal, the one with more identifiers is newer, so
  // "1.0.0-alpha" is older than "1.0.0-alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace qw::updater
