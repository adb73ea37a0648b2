#pragma once
// Test builds only: whole-program checks cannot click into GTK dialogs, so a dialog may be answered
// from a script file named by QW_TEST_DIALOG_ANSWERS. Each dialog takes the file's first line:
// "accept PATH" or "cancel" for a file chooser, "accept" or "cancel" for a question. Without the
// variable (and always in ordinary builds) dialogs wait for the writer.

typedef struct _GtkDialog GtkDialog;

namespace qw::commands {

#ifdef QW_TEST_AUTOMATION
void answer_file_chooser_when_scripted(GtkDialog* dialog);
void answer_question_when_scripted(GtkDialog* dialog);
#else
inline void answer_file_chooser_when_scripted(GtkDialog*) {}
inline void answer_question_when_scripted(GtkDialog*) {}
#endif

}  // namespace qw::commands
