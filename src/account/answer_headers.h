#pragma once
// Reading the two service headers the callers rely on, from their raw bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qw::account {

// retry-after as whole seconds: optional "+" then ASCII digits that fit 64 bits, after trimming
// blanks and tabs; none for anything else (a date, a fraction, a sign of minus, bytes outside
// visible ASCII and tab, a number too large).
std::optional<std::uint64_t> parse_retry_after(std::string_view raw);

// x-quorvallen-min-client trimmed of blanks and tabs, kept even when empty; none when a byte is
// outside visible ASCII and tab.
std::optional<std::string> parse_min_client(std::string_view raw);

}  // namespace qw::account
