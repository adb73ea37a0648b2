/*
 * Parses the raw bytes of two response headers, rejecting any control byte other than tab and any
 * byte above 126 before trimming spaces and tabs at both ends.
 */
#include "account/answer_headers.h"

namespace qw::account {
namespace {

bool visible_ascii_or_tab(std::string_view raw) {
  for (unsigned char c : raw) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::uint64_t> parse_retry_after(std::string_view raw) {
  if (!visible_ascii_or_tab(raw)) return std::nullopt;
  std::string_view text = trim(raw);
  // Example: "  +120\t" gives 120, while "+", "", "-5" and "1.5" give none.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects before multiplying: value * 10 + digit fits only while value <= (max - digit) / 10,
    // so 18446744073709551616 fails on its last digit.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> parse_min_client(std::string_view raw) {
  if (!visible_ascii_or_tab(raw)) return std::nullopt;
  // An all-blank header yields an empty string, not none.
  return std::string(trim(raw));
}

}  // namespace qw::account
