#pragma once
// The dialogs as GTK file choosers and message dialogs, brought up on the main loop while the
// calling worker waits.

#include <functional>
#include <string>
#include <string_view>

#include "commands/dialogs.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace qw::commands {

// Runs `work` on the window's main loop and returns once it has run there.
using MainLoopRunner = std::function<void(const std::function<void()>& work)>;
// The window the dialogs belong to (may answer null); called on the main loop.
using ParentWindow = std::function<GtkWindow*()>;

class GtkDialogs final : public Dialogs {
 public:
  GtkDialogs(MainLoopRunner run_on_main, ParentWindow parent);

  PathChoice choose_file_to_open(const FileFilter& filter, const std::string& folder) override;
  PathChoice choose_file_to_save(const FileFilter& filter, const std::string& suggested_name,
                                 const std::optional<std::string>& title, const std::string& folder) override;
  bool ask(const Question& question) override;

 private:
  MainLoopRunner run_on_main_;
  ParentWindow parent_;
};

// A file pattern that matches the extension in any letter case ("*.[pP][dD][fF]").
std::string any_case_pattern(const std::string& extension);

// What a dialog shows of a text it is handed (a file name, a draft's title, the page's words):
// every character visible, in the order given. GTK takes C strings and lays text out by the bidi
// rules, so a NUL would end the text there, other control characters would show as nothing or
// break lines, bytes that are not UTF-8 would be dropped, and a direction override would show
// what follows it reversed. Tabs and line breaks stay; NUL and the other C0 controls show as their
// control pictures (U+2400 on); C1 controls and bytes that are not UTF-8 as U+FFFD; the direction
// embeddings, overrides and isolates as "<U+202E>".
std::string shown_text(std::string_view text);
// The same for a button's label, which GTK reads with "_" marking the access key: an underscore
// the text holds is shown as one.
std::string shown_label(std::string_view label);

// A modal message dialog over `parent` showing `text` as shown_text makes it, as plain text in an
// area that scrolls when the text is longer than fits, so the buttons stay on screen.
GtkWidget* new_message_dialog(GtkWindow* parent, int message_type, std::string_view title, std::string_view text);
// Adds a button labelled as shown_label makes it.
void add_dialog_button(GtkWidget* dialog, std::string_view label, int response);

}  // namespace qw::commands
