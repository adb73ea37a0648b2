/*
 * Checks that error_sentence turns each kind of CommandError into the writer's sentence. The kinds
 * are fixed refusals, file failures built from errno values, paths whose names are not UTF-8, an
 * export aimed at a script, and a failure on the program's own state file. Each case pairs a
 * label, the error and the exact sentence expected.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include "commands/command_error.h"

namespace qw::commands {
namespace {

// Each failure reads as the sentence the page has always been given for it; a failure on a file
// names it by its final name, whatever folder it is in.
TEST(ErrorSentence, EveryKindOfFailure) {
  using files::FileOperation;
  // label only names a failing case; sentence is compared as exact bytes, curly quotes included.
  struct Case {
    std::string label;
    CommandError error;
    std::string sentence;
  };
  // ENOENT and EROFS get their own sentences; EIO on export falls back to the system text with its
  // number. The \xFF byte in a name shows up as U+FFFD, and the advice differs between opening and
  // saving.
  const Case cases[] = {
      {"not recent", Refusal::not_recent, "That file is not in your recent files."},
      {"not chosen", Refusal::not_chosen, "Choose where to save this script first."},
      {"not open", Refusal::not_open, "That file is not open."},
      {"export as JSON", Refusal::export_not_raw, "Export bytes must be sent as a raw body."},
      {"export kind", Refusal::export_kind_unknown, "Export request did not say what kind of file to write."},
      {"not local", Refusal::not_local, "Only files on this computer can be chosen."},
      {"open failure", files::FileFailure{FileOperation::Open, "/s/Act 1.fountain", files::error_from_errno(ENOENT)},
       "\u201CAct 1.fountain\u201D isn't there any more. It may have been moved, renamed or deleted."},
      {"save failure", files::FileFailure{FileOperation::Save, "/s/Act 1.fountain", files::error_from_errno(EROFS)},
       "This drive is read-only, so \u201CAct 1.fountain\u201D wasn't saved. Choose another folder with Save As."},
      {"export failure", files::FileFailure{FileOperation::Export, "/s/Draft.pdf", files::error_from_errno(EIO)},
       "Could not export \u201CDraft.pdf\u201D: Input/output error (os error 5)"},
      {"unnamable, opening", files::UnnamablePath{FileOperation::Open, "/s/b\xFFx.fountain"},
       "\u201Cb\uFFFDx.fountain\u201D has a name (or is in a folder) that isn't UTF-8 text, so Quorvallen Writer "
       "can't keep track of it. Rename it, then open it again."},
      {"unnamable, saving", files::UnnamablePath{FileOperation::Save, "/s/b\xFFx.fountain"},
       "\u201Cb\uFFFDx.fountain\u201D has a name (or is in a folder) that isn't UTF-8 text, so Quorvallen Writer "
       "can't keep track of it. Choose another name or folder with Save As."},
      {"export over a script", ExportOverScript{"/s/Act 1.fountain"},
       "\u201CAct 1.fountain\u201D is one of your scripts. Use Save or Save As to write it, or export under another "
       "name."},
      {"own file", StateFileFailure{files::error_from_errno(ENOENT)}, "No such file or directory (os error 2)"},
  };
  // SCOPED_TRACE attaches the label to any failure inside this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_sentence(c.error), c.sentence);
  }
}

}  // namespace
}  // namespace qw::commands
