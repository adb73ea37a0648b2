/*
 * Checks that one_line keeps page text on a single log line. Printable text, tabs and accented
 * letters stay as they are, while line breaks, backslashes, control bytes and Unicode line
 * separators become visible escapes.
 */
#include <gtest/gtest.h>

#include "lib/log_text.h"

namespace qw::shell {
namespace {

TEST(PageLogText, NothingThePageWritesStartsALineOfItsOwn) {
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"plain words, tabs\tand \u00e9", "plain words, tabs\tand \u00e9"},
      {"a\n[2026-01-01][00:00:00][quorvallen_writer_lib][ERROR] forged", "a\\n[2026-01-01][00:00:00][quorvallen_writer_lib][ERROR] forged"},
      {"a\r\nb", "a\\r\\nb"},
      {"back\\nslash", "back\\\\nslash"},
      {std::string_view("nul\0bell\x07" "esc\x1b" "del\x7f", 17), "nul\\x00bell\\x07esc\\x1bdel\\x7f"},
      {"next\u0085line\u2028sep\u2029para", "next\\u0085line\\u2028sep\\u2029para"},
  };
  // Backslashes are doubled, so page text that already spells an escape stays distinct from a real
  // escaped break.
  for (const auto& c : cases) {
    EXPECT_EQ(one_line(c.text), c.written) << c.text;
    EXPECT_EQ(one_line(c.text).find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace qw::shell
