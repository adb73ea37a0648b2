#pragma once
// The dialogs a page's requests opened over the window (a file chooser, a question, a message)
// answer that page only. When its process ends they answer nobody, and the file commands wait
// behind a chooser still open: they are closed as the page goes, unanswered, as a cancel.

#include <gtk/gtk.h>

namespace qw::shell {

// Marks a dialog of the program's own, kept when the page goes (what the writer is told).
void mark_program_dialog(GtkWidget* dialog);

// Answers every other dialog over `parent` as cancelled (main thread); the number answered.
int close_page_dialogs(GtkWindow* parent);

}  // namespace qw::shell
