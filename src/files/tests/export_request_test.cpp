/*
 * Checks the parsing of an export request's two headers into a kind and a file name. The kind must
 * be exactly "pdf", "fountain" or "fdx". The name is percent-decoded as UTF-8 into one file's
 * name, with "/" turned into "-" and NUL into U+FFFD. Further checks cover which header values
 * count as absent, adding the extension to the chosen path and whether the export would replace
 * another existing file.
 */
#include <gtest/gtest.h>

#include "files/export_request.h"
#include "files/tests/temp_folder.h"

namespace qw::files {
namespace {

TEST(ExportRequest, HeadersAreParsed) {
  struct Case {
    std::optional<std::string> kind, name;
    std::optional<ExportKind> expected_kind;  // nothing: refused
    std::string expected_name;
  };
  // A missing name gives an empty name. A missing kind, a kind in another case, with a trailing
  // space or outside the three refuses the whole request.
  const Case cases[] = {
      {"pdf", "Act%201%20%26%202.pdf", ExportKind::Pdf, "Act 1 & 2.pdf"},
      {"fountain", "100%.pdf", ExportKind::Fountain, "100%.pdf"},
      {"fdx", "%e2%80%9cQuoted%E2%80%9D.fdx", ExportKind::Fdx, "\u201CQuoted\u201D.fdx"},
      {"fdx", "bad%FFbyte%2", ExportKind::Fdx, "bad\uFFFDbyte%2"},
      {"pdf", std::nullopt, ExportKind::Pdf, ""},
      {"PDF", "x.pdf", std::nullopt, ""},
      {std::nullopt, "x.pdf", std::nullopt, ""},
      {"docx", "x.docx", std::nullopt, ""},
      {"pdf ", "x.pdf", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.value_or("(none)") + " / " + c.name.value_or("(none)"));
    const auto parsed = parse_export_request(c.kind, c.name);
    if (!c.expected_kind) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind, *c.expected_kind);
    EXPECT_EQ(parsed->name, c.expected_name);
  }
}

// The name header as the page encodes it, and the name the save dialog is given. A "/" made the
// name a path and a NUL cut it short where the dialog reads it (the extension lost with it).
TEST(ExportRequest, TheNameIsDecodedAsOneFilesName) {
  struct Case {
    std::string header, name;
  };
  const Case cases[] = {
      {"Act%201%20%26%202.pdf", "Act 1 & 2.pdf"},
      // A "%" not followed by two hex digits stays as it is.
      {"100%.pdf", "100%.pdf"},
      {"%", "%"},
      {"end%2", "end%2"},
      {"%G1%1G.pdf", "%G1%1G.pdf"},
      {"%%41", "%A"},
      {"50%25.pdf", "50%.pdf"},
      // Multi-byte UTF-8, in either letter case; bytes that are not UTF-8 read as U+FFFD.
      {"caf%C3%A9.fountain", "caf\u00E9.fountain"},
      {"%e2%80%9cQuoted%E2%80%9D.fdx", "\u201CQuoted\u201D.fdx"},
      {"%F0%9F%8E%AC.pdf", "\U0001F3AC.pdf"},
      {"%C3.pdf", "\uFFFD.pdf"},
      {"%C0%AF.pdf", "\uFFFD\uFFFD.pdf"},
      {"bad%FFbyte%2", "bad\uFFFDbyte%2"},
      // One file's name: never a path, never cut short.
      {"Act%201%2F2.pdf", "Act 1-2.pdf"},
      {"..%2f..%2Fetc%2Fpasswd", "..-..-etc-passwd"},
      {"Draft%00.pdf", "Draft\uFFFD.pdf"},
      {"%00", "\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const auto parsed = parse_export_request("pdf", c.header);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->name, c.name);
  }
}

TEST(ExportRequest, HeaderValuesWithControlOrNonAsciiBytesCountAsAbsent) {
  // Tab, space and printable ASCII are kept; line breaks, DEL and any non-ASCII byte make the
  // value count as absent.
  EXPECT_EQ(usable_header_value(std::string_view("a\tb ~")), "a\tb ~");
  EXPECT_EQ(usable_header_value(std::string_view("a\nb")), std::nullopt);
  EXPECT_EQ(usable_header_value(std::string_view("caf\xC3\xA9")), std::nullopt);
  EXPECT_EQ(usable_header_value(std::string_view("\x7F")), std::nullopt);
  EXPECT_EQ(usable_header_value(std::nullopt), std::nullopt);
}

TEST(ExportRequest, ExtensionIsAddedUnlessPresent) {
  struct Case {
    std::string chosen;
    ExportKind kind;
    std::string final_path;
  };
  // An existing extension matches in any letter case. A name that is only ".pdf" or ends in
  // another extension still gets the kind's extension appended.
  const Case cases[] = {
      {"/s/Draft", ExportKind::Pdf, "/s/Draft.pdf"},
      {"/s/Act 1.PDF", ExportKind::Pdf, "/s/Act 1.PDF"},
      {"/s/notes.txt", ExportKind::Fdx, "/s/notes.txt.fdx"},
      {"/s/Act 1.fountain", ExportKind::Fountain, "/s/Act 1.fountain"},
      {"/s/Act 1.Fountain", ExportKind::Fountain, "/s/Act 1.Fountain"},
      {"/s/.pdf", ExportKind::Pdf, "/s/.pdf.pdf"},
      {"/s/script.fdx", ExportKind::Pdf, "/s/script.fdx.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(with_export_extension(c.chosen, c.kind), c.final_path);
  }
  EXPECT_EQ(export_filter_name(ExportKind::Pdf), "PDF");
  EXPECT_EQ(export_filter_name(ExportKind::Fountain), "Fountain screenplay");
  EXPECT_EQ(export_filter_name(ExportKind::Fdx), "Final Draft screenplay");
}

TEST(ExportRequest, ReplacesOnlyAnotherExistingFile) {
  testing::TempFolder folder;
  testing::write_bytes(folder / "Draft.pdf", "old");
  // True only when the extension was added and a file already has that final name.
  EXPECT_TRUE(replaces_existing_file(folder / "Draft", folder / "Draft.pdf"));
  EXPECT_FALSE(replaces_existing_file(folder / "Other", folder / "Other.pdf"));
  EXPECT_FALSE(replaces_existing_file(folder / "Draft.pdf", folder / "Draft.pdf"));
  // The same file reached through a doubled slash is still not another file, so the comparison is
  // not of the strings alone.
  EXPECT_FALSE(replaces_existing_file(folder.path() + "//Draft.pdf", folder / "Draft.pdf"));
}

}  // namespace
}  // namespace qw::files
