/*
 * Checks how shown_text and shown_label turn a string a dialog is given into what the dialog
 * displays. NULs and other control bytes become visible pictures, and direction controls become
 * written code points. Bytes that are not UTF-8 become replacement characters, and a label's
 * underscores are doubled. Each case is compared as an exact output string.
 */
#include "commands/gtk_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace qw::commands {
namespace {

using namespace std::string_literals;

// What a dialog is handed, as a file name, a draft's title or the page's words may bring it, and what
// it shows: every character there and in its place.
TEST(ShownText, EveryCharacterStaysVisibleInItsPlace) {
  // Each case pairs a description, printed when it fails, with the input and the exact text
  // expected back.
  struct Case {
    const char* what;
    std::string given;
    std::string shown;
  };
  const Case cases[] = {
      {"plain words", "Discard changes to Garage.fountain?", "Discard changes to Garage.fountain?"},
      {"other alphabets and emoji", "שלום — 東京 🎬", "שלום — 東京 🎬"},
      {"a NUL mid-way keeps what follows", "Replace a\0b.fountain?"s, "Replace a\u2400b.fountain?"},
      {"a NUL first", "\0Hidden"s, "\u2400Hidden"},
      {"controls as their pictures", "a\x01\x1b[31mb\x7f", "a\u2401\u241b[31mb\u2421"},
      {"tabs and line breaks stay", "one\ttwo\nthree", "one\ttwo\nthree"},
      {"a carriage return breaks the line once", "one\r\ntwo\rthree", "one\ntwo\nthree"},
      {"a C1 control", "a\u0085b", "a\uFFFDb"},
      {"a direction override shows, not reverses", "cod\u202Egnp.fountain", "cod<U+202E>gnp.fountain"},
      {"isolates and embeddings", "\u2066a\u2069\u202Ab\u202C", "<U+2066>a<U+2069><U+202A>b<U+202C>"},
      {"marks that only nudge direction stay", "a\u200Fb", "a\u200Fb"},
      {"bytes that are not UTF-8", "a\xff" "b\xc3", "a\uFFFDb\uFFFD"},
      {"an overlong form", "a\xc0\xafz", "a\uFFFD\uFFFDz"},
      {"an encoded surrogate", "a\xed\xa0\x80z", "a\uFFFD\uFFFD\uFFFDz"},
      {"past U+10FFFF", "a\xf4\x90\x80\x80z", "a\uFFFD\uFFFD\uFFFD\uFFFDz"},
      {"cut off at the end", "a\xe2\x82", "a\uFFFD\uFFFD"},
  };
  // Streaming the description into the failure message makes a failing row name itself among the
  // table's cases.
  for (const Case& c : cases) EXPECT_EQ(shown_text(c.given), c.shown) << c.what;
}

TEST(ShownText, ALongTextIsShownWhole) {
  std::string given;
  // The std::string literal suffix keeps the embedded NUL, which a plain literal would stop at, so
  // each "word\0 " adds six bytes.
  for (int i = 0; i < 20000; ++i) given += "word\0 "s;
  const std::string shown = shown_text(given);
  // Worked: 20000 pieces of six bytes make 120000 bytes. Each one-byte NUL becomes the three-byte
  // U+2400, adding two bytes per piece, so the result is 160000.
  EXPECT_EQ(shown.size(), given.size() + 20000 * 2);  // each NUL's picture takes three bytes
  EXPECT_EQ(shown.substr(shown.size() - 8), "word\u2400 ");
}

TEST(ShownLabel, AnUnderscoreIsShownNotTakenAsTheAccessKey) {
  // A doubled underscore is how a GTK label shows one literal underscore instead of marking a
  // mnemonic.
  EXPECT_EQ(shown_label("Keep my_script"), "Keep my__script");
  EXPECT_EQ(shown_label("Save\0 all"s), "Save\u2400 all");
}

}  // namespace
}  // namespace qw::commands
