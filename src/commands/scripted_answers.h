#pragma once
// Test builds only: whole-program checks cannot click into GTK dialogs, so a dialog may be answered
// from a script file named by QW_TEST_DIALOG_ANSWERS. Each dialog takes the file's first line:
// "accept PATH" or "cancel" for a file chooser, "accept" or "cancel" for a question. The dialog is
// still built and shown; it is then closed with the scripted answer. Without the variable (and
// always in ordinary builds) dialogs wait for the writer.

#include <optional>
#include <string>

typedef struct _GtkDialog GtkDialog;

namespace qw::commands {

struct ScriptedAnswer {
  bool accept = false;
  std::string path;  // for a file chooser's "accept PATH"
};

// The response a scripted pick closes a file chooser with: not one the chooser acts on itself.
constexpr int kScriptedPick = 4242;

#ifdef QW_TEST_AUTOMATION
std::optional<ScriptedAnswer> take_scripted_answer();
// Closes the dialog with `response` shortly after it has come up.
void respond_when_shown(GtkDialog* dialog, int response);
#else
inline std::optional<ScriptedAnswer> take_scripted_answer() { return std::nullopt; }
inline void respond_when_shown(GtkDialog*, int) {}
#endif

}  // namespace qw::commands
