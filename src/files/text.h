#pragma once
// Bytes that should be text: paths, header values and file contents arrive as raw bytes on Linux.

#include <string>
#include <string_view>

namespace qw::files {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD (one per maximal bad subpart).
std::string to_text_lossy(std::string_view bytes);

// Keeps at most `max_bytes` bytes of UTF-8 text without cutting a character in two.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace qw::files
