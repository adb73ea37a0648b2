/*
 * Checks the two header parsers in answer_headers.h against tables of raw values.
 * parse_retry_after takes only whole seconds, allowing surrounding whitespace and one leading
 * plus, and refuses anything above UINT64_MAX rather than wrapping. parse_min_client trims
 * whitespace and keeps the text, even when empty, but only if every byte is visible ASCII.
 */
#include "account/answer_headers.h"

#include <gtest/gtest.h>

namespace qw::account {
namespace {

// Dates, fractions, signs other than one plus, and any byte that is not a digit are all refused.
TEST(RetryAfter, WholeSecondsOnly) {
  const struct {
    std::string_view raw;
    std::optional<std::uint64_t> seconds;
  } cases[] = {
      {"120", 120},
      {"  120\t", 120},
      {"+30", 30},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1.5", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"+ 5", std::nullopt},
      {"++5", std::nullopt},
      {"12\x01", std::nullopt},
      {"12\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.raw), c.seconds) << '"' << c.raw << '"';
}

TEST(MinClient, TrimmedVisibleAsciiKeptEvenWhenEmpty) {
  const struct {
    std::string_view raw;
    std::optional<std::string> text;
  } cases[] = {
      {" 0.3.0 ", "0.3.0"},
      {"\tv1.2.3-beta\t", "v1.2.3-beta"},
      {"", ""},
      {"   ", ""},
      {"0.3.0\xe9", std::nullopt},
      {"0.3\x7f", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_min_client(c.raw), c.text) << '"' << c.raw << '"';
}

}  // namespace
}  // namespace qw::account
