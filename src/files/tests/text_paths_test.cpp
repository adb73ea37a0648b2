/*
 * Table tests for the UTF-8 helpers and the path helpers: strict validation with lossy repair,
 * cutting at a character boundary, comparing paths part by part, and splitting names, folders and
 * extensions. Each case runs under SCOPED_TRACE so that a failure names its input.
 */
#include <gtest/gtest.h>

#include "files/paths.h"
#include "files/text.h"

namespace qw::files {
namespace {

using namespace std::string_literals;

TEST(Utf8, ValidAndInvalidSequences) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  // The replacement character's UTF-8 bytes, which lossy output adds once for each maximal bad
  // subpart.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"plain ascii\n\0x"s, true, "plain ascii\n\0x"s},
      {"\xC3\xA9t\xC3\xA9", true, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x8E\xAC", true, "\xF0\x9F\x8E\xAC"},
      {"\xC0\xAF", false, fffd + fffd},                 // overlong "/"
      {"\xED\xA0\x80", false, fffd + fffd + fffd},      // surrogate half
      {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"a\xE2\x82", false, "a" + fffd},                 // cut short: one replacement
      {"\xE2\x82" "b", false, fffd + "b"},
      {"\xFF\xFE" "a\0"s, false, fffd + fffd + "a\0"s},  // UTF-16 byte-order mark
  };
  // A sequence cut short is replaced once, because its valid start forms one subpart. An overlong,
  // surrogate or too-high sequence is replaced byte by byte, because its second byte is already
  // out of range and each byte after it stands alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(is_utf8(c.bytes), c.valid);
    EXPECT_EQ(to_text_lossy(c.bytes), c.lossy);
  }
}

TEST(Utf8, PrefixNeverSplitsACharacter) {
  EXPECT_EQ(utf8_prefix("abc", 5), "abc");
  // Cutting two ASCII bytes plus a two-byte character at 3 lands on the continuation byte, so the
  // cut steps back to 2; a four-byte character cut at 3 steps back to nothing.
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(utf8_prefix("ab\xC3\xA9", 4), "ab\xC3\xA9");
  EXPECT_EQ(utf8_prefix("\xF0\x9F\x8E\xAC", 3), "");
}

TEST(Paths, ComparedComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/home/writer/A.fountain", "/home//writer/A.fountain", true},
      {"/home/writer/A.fountain", "/home/writer/./A.fountain", true},
      {"/home/writer/", "/home/writer", true},
      {"./A.fountain", "./A.fountain", true},
      {"./A.fountain", "A.fountain", false},  // a leading "." counts
      {"/./A.fountain", "/A.fountain", true},
      {"/home/writer/A.fountain", "/home/writer/a.fountain", false},
      {"/home/x/../writer/A.fountain", "/home/writer/A.fountain", false},  // ".." is not resolved
      {"/home/writer\\A.fountain", "/home/writer/A.fountain", false},     // a backslash is a name character
      {"/A.fountain", "A.fountain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // same_path and path_key are checked together, so two keys must be equal exactly when the
    // paths match.
    EXPECT_EQ(same_path(c.a, c.b), c.same);
    EXPECT_EQ(path_key(c.a) == path_key(c.b), c.same);
  }
}

TEST(Paths, NamesFoldersAndExtensions) {
  struct Case {
    const char* path;
    const char* display;
    const char* folder;
    bool has_extension;
    const char* extension;
  };
  // "/" is its own name and folder; a last part of ".." is shown whole with no extension; a
  // leading dot alone gives no extension, while a trailing dot gives an empty one.
  const Case cases[] = {
      {"/home/writer/Act 1.fountain", "Act 1.fountain", "/home/writer", true, "fountain"},
      {"/", "/", "/", false, ""},
      {"/home/writer/..", "/home/writer/..", "/home/writer", false, ""},
      {"Act 1.final", "Act 1.final", ".", true, "final"},
      {"/home/writer/.hidden", ".hidden", "/home/writer", false, ""},
      {"/home/writer/notes.", "notes.", "/home/writer", true, ""},
      {"/home/writer/Draft", "Draft", "/home/writer", false, ""},
      {"/a/b/", "b", "/a", false, ""},
      {"/top.fountain", "top.fountain", "/", true, "fountain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(display_name(c.path), c.display);
    EXPECT_EQ(parent_folder(c.path), c.folder);
    EXPECT_EQ(has_extension(c.path), c.has_extension);
    EXPECT_EQ(extension(c.path), c.extension);
  }
  // Bytes that are not UTF-8 become the replacement character in the shown name, and path_text
  // repairs the whole path the same way.
  EXPECT_EQ(display_name("/home/\xFFwriter/A\xFF.fountain"), "A\xEF\xBF\xBD.fountain");
  EXPECT_EQ(path_text("/home/\xFF/A"), "/home/\xEF\xBF\xBD/A");
}

}  // namespace
}  // namespace qw::files
