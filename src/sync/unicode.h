#pragma once
// The few Unicode facts sync needs of valid UTF-8 text: white space, and lengths counted the way
// the service counts them (UTF-16 code units).

#include <cstddef>
#include <string>
#include <string_view>

namespace qw::sync {

// One character of valid UTF-8 text: its value and its length in bytes.
struct CodePoint {
  char32_t value = 0;
  std::size_t bytes = 0;
};

// The character starting at `at` of valid UTF-8 text.
CodePoint code_point_at(std::string_view text, std::size_t at);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// How many UTF-16 code units the text takes (two for each character above U+FFFF).
std::size_t utf16_length(std::string_view text);

// The first `max_scalars` characters of the text (all of it when shorter).
std::string_view first_scalars(std::string_view text, std::size_t max_scalars);

}  // namespace qw::sync
