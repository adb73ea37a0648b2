/*
 * Checks the sentence shown to the user for each class of file error under open, save and export,
 * and the warning logged with it. Error codes of one class give the same sentence: EACCES with
 * EPERM, ENOSPC with EDQUOT, EBUSY with ETXTBSY. A missing file on save or export names its
 * folder. Script read errors read alike for every operation. Any other error falls back to "Could
 * not" with the operation, the quoted name and the error's own text.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include "files/file_error.h"
#include "log/log.h"

namespace qw::files {
namespace {

TEST(FileErrorMessage, SentenceForEveryClassAndOperation) {
  struct Case {
    std::string label;
    FileError error;
    std::string open, save, export_;
  };
  // Save and export differ only in their last advice, because export offers no Save As. A
  // read-only or full disk on open still uses the save wording for the full disk.
  const Case cases[] = {
      {"not found", error_from_errno(ENOENT),
       "\u201CA.fountain\u201D isn't there any more. It may have been moved, renamed or deleted.",
       "The folder for \u201CA.fountain\u201D isn't there any more. Choose another folder with Save As.",
       "The folder for \u201CA.fountain\u201D isn't there any more. Choose another folder."},
      {"permission denied (EACCES)", error_from_errno(EACCES),
       "Quorvallen Writer isn't allowed to open \u201CA.fountain\u201D. Check the file's permissions, or copy it "
       "to a folder you own.",
       "Quorvallen Writer can't save here. Choose another folder with Save As.",
       "Quorvallen Writer can't save here. Choose another folder."},
      {"permission denied (EPERM)", error_from_errno(EPERM),
       "Quorvallen Writer isn't allowed to open \u201CA.fountain\u201D. Check the file's permissions, or copy it "
       "to a folder you own.",
       "Quorvallen Writer can't save here. Choose another folder with Save As.",
       "Quorvallen Writer can't save here. Choose another folder."},
      {"disk full (ENOSPC)", error_from_errno(ENOSPC),
       "The disk is full, so \u201CA.fountain\u201D wasn't saved. Free up some space, or save to another drive "
       "with Save As.",
       "The disk is full, so \u201CA.fountain\u201D wasn't saved. Free up some space, or save to another drive "
       "with Save As.",
       "The disk is full, so \u201CA.fountain\u201D wasn't saved. Free up some space, or choose another drive."},
      {"disk full (EDQUOT)", error_from_errno(EDQUOT),
       "The disk is full, so \u201CA.fountain\u201D wasn't saved. Free up some space, or save to another drive "
       "with Save As.",
       "The disk is full, so \u201CA.fountain\u201D wasn't saved. Free up some space, or save to another drive "
       "with Save As.",
       "The disk is full, so \u201CA.fountain\u201D wasn't saved. Free up some space, or choose another drive."},
      {"read-only", error_from_errno(EROFS), "\u201CA.fountain\u201D is on a read-only drive.",
       "This drive is read-only, so \u201CA.fountain\u201D wasn't saved. Choose another folder with Save As.",
       "This drive is read-only, so \u201CA.fountain\u201D wasn't saved. Choose another folder."},
      {"locked (EBUSY)", error_from_errno(EBUSY),
       "Another program has \u201CA.fountain\u201D locked. Close it there, then try again.",
       "Another program has \u201CA.fountain\u201D locked. Close it there, then save again.",
       "Another program has \u201CA.fountain\u201D locked. Close it there, then save again."},
      {"locked (ETXTBSY)", error_from_errno(ETXTBSY),
       "Another program has \u201CA.fountain\u201D locked. Close it there, then try again.",
       "Another program has \u201CA.fountain\u201D locked. Close it there, then save again.",
       "Another program has \u201CA.fountain\u201D locked. Close it there, then save again."},
      {"too large", script_read_error(ScriptReadError::TooLarge),
       "\u201CA.fountain\u201D is too large to be a script (over 16 MB), so Quorvallen Writer won't open it.",
       "\u201CA.fountain\u201D is too large to be a script (over 16 MB), so Quorvallen Writer won't open it.",
       "\u201CA.fountain\u201D is too large to be a script (over 16 MB), so Quorvallen Writer won't open it."},
      {"not text", script_read_error(ScriptReadError::NotText),
       "\u201CA.fountain\u201D isn't plain text, so Quorvallen Writer can't open it without risking the words in "
       "it. Scripts from Final Draft or Word come in through Import.",
       "\u201CA.fountain\u201D isn't plain text, so Quorvallen Writer can't open it without risking the words in "
       "it. Scripts from Final Draft or Word come in through Import.",
       "\u201CA.fountain\u201D isn't plain text, so Quorvallen Writer can't open it without risking the words in "
       "it. Scripts from Final Draft or Word come in through Import."},
      {"other system error", error_from_errno(EIO),
       "Could not open \u201CA.fountain\u201D: Input/output error (os error 5)",
       "Could not save \u201CA.fountain\u201D: Input/output error (os error 5)",
       "Could not export \u201CA.fountain\u201D: Input/output error (os error 5)"},
      {"write zero", plain_error(ErrorKind::WriteZero, "failed to write whole buffer"),
       "Could not open \u201CA.fountain\u201D: failed to write whole buffer",
       "Could not save \u201CA.fountain\u201D: failed to write whole buffer",
       "Could not export \u201CA.fountain\u201D: failed to write whole buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(file_error_message(FileOperation::Open, "A.fountain", c.error), c.open);
    EXPECT_EQ(file_error_message(FileOperation::Save, "A.fountain", c.error), c.save);
    EXPECT_EQ(file_error_message(FileOperation::Export, "A.fountain", c.error), c.export_);
  }
}

TEST(FileErrorMessage, LogsOneWarningWithKindAndCode) {
  // Each file_error_message call must add exactly one warning line, tagged with the files module.
  log::Capture capture;
  file_error_message(FileOperation::Save, "A.fountain", error_from_errno(ENOENT));
  file_error_message(FileOperation::Open, "B.fountain", script_read_error(ScriptReadError::NotText));
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[quorvallen_writer_lib::files]"), std::string::npos);
  // The line holds the operation, file name and error text, then the kind and system code.
  EXPECT_NE(lines[0].find("Save failed for A.fountain: No such file or directory (os error 2) (kind not found, os 2)"),
            std::string::npos);
  // An error with no system code logs "os none".
  EXPECT_NE(lines[1].find("Open failed for B.fountain: not UTF-8 text (kind invalid data, os none)"),
            std::string::npos);
}

}  // namespace
}  // namespace qw::files
