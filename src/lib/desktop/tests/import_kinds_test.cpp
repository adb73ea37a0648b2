/*
 * Checks import_filter_for, which turns the MIME types a page asked for into the chooser's label
 * and extension list. It also checks has_import_extension, which tests a file name against such a
 * list. A single known type gets its own label. Several types get a "Scripts" label, with the
 * extensions in the order the page gave them. No types, or none the import knows, give all five
 * kinds.
 */
#include <gtest/gtest.h>

#include "lib/desktop/import_kinds.h"

namespace qw::shell {
namespace {

using Extensions = std::vector<std::string>;

TEST(ImportFilter, FollowsTheKindThePageAskedFor) {
  const std::string docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  struct Case {
    std::vector<std::string> types;
    std::string name;
    Extensions extensions;
  };
  // Two types such as pdf and text/plain give "Scripts (*.pdf, *.txt)". The order follows the
  // page's list, not a fixed order.
  const Case cases[] = {
      {{"application/pdf"}, "PDF (*.pdf)", {".pdf"}},
      {{"application/x-fdx"}, "Final Draft (*.fdx)", {".fdx"}},
      {{"text/x-fountain"}, "Fountain (*.fountain)", {".fountain"}},
      {{docx}, "Word (*.docx)", {".docx"}},
      {{"text/plain"}, "Plain text (*.txt)", {".txt"}},
      {{"application/pdf", "text/plain"}, "Scripts (*.pdf, *.txt)", {".pdf", ".txt"}},
      {{"text/x-fountain", "application/x-fdx", "application/pdf", docx, "text/plain"},
       "Scripts (*.fountain, *.fdx, *.pdf, *.docx, *.txt)",
       {".fountain", ".fdx", ".pdf", ".docx", ".txt"}},
      // Nothing the import knows: every kind, rather than a chooser that shows nothing.
      {{}, "Scripts (*.fountain, *.fdx, *.pdf, *.docx, *.txt)", {".fountain", ".fdx", ".pdf", ".docx", ".txt"}},
      {{"image/png"}, "Scripts (*.fountain, *.fdx, *.pdf, *.docx, *.txt)",
       {".fountain", ".fdx", ".pdf", ".docx", ".txt"}},
  };
  // Both the label and the extension list, including their order, must match exactly.
  for (const Case& c : cases) {
    const ImportFilter filter = import_filter_for(c.types);
    EXPECT_EQ(filter.name, c.name);
    EXPECT_EQ(filter.extensions, c.extensions) << c.name;
  }
}

TEST(ImportFilter, MatchesNamesWithoutLetterCase) {
  const Extensions pdf{".pdf"};
  EXPECT_TRUE(has_import_extension("Pilot.pdf", pdf));
  EXPECT_TRUE(has_import_extension("Pilot.PDF", pdf));
  // A name that is only the extension still counts, since the match is on the name's ending.
  EXPECT_TRUE(has_import_extension(".pdf", pdf));
  EXPECT_FALSE(has_import_extension("Pilot.fdx", pdf));
  // Only the final extension is checked, so a .pdf hidden before .txt does not match.
  EXPECT_FALSE(has_import_extension("Pilot.pdf.txt", pdf));
  // The dot is part of the extension, so "pdf" alone does not end in ".pdf".
  EXPECT_FALSE(has_import_extension("pdf", pdf));
  // The lists hold lowercase extensions, and the name is matched against any of them without
  // regard to case.
  EXPECT_TRUE(has_import_extension("Pilot.Fountain", {".fdx", ".fountain"}));
}

}  // namespace
}  // namespace qw::shell
