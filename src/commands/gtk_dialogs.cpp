#include "commands/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <memory>

#include "commands/scripted_answers.h"
#include "lib/glib_ptr.h"

namespace qw::commands {
namespace {

// Holds a reference of its own, so the dialog stays valid even when its window is destroyed
// under it (the run then ends with no answer).
struct WidgetDestroyer {
  void operator()(GtkWidget* widget) const {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};
using Widget = std::unique_ptr<GtkWidget, WidgetDestroyer>;

Widget hold(GtkWidget* widget) {
  g_object_ref(widget);
  return Widget(widget);
}

using GText = glib::CharsPtr;

PathChoice run_file_chooser(GtkFileChooserAction action, const FileFilter& filter, const std::string* suggested_name,
                            const std::optional<std::string>& title, const std::string& folder, GtkWindow* parent) {
  const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  const char* own_title = saving ? "Save File" : "Open File";
  Widget dialog = hold(gtk_file_chooser_dialog_new(title ? title->c_str() : own_title, parent, action,
                                                   "_Cancel", GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                   GTK_RESPONSE_ACCEPT, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_local_only(chooser, TRUE);

  GtkFileFilter* file_filter = gtk_file_filter_new();  // the chooser takes it over
  gtk_file_filter_set_name(file_filter, filter.name.c_str());
  for (const std::string& extension : filter.extensions) {
    gtk_file_filter_add_pattern(file_filter, any_case_pattern(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, file_filter);
  // Without a folder of its own the chooser shows the working folder (saving) or Recent (opening).
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());

  if (saving) {
    // Picking an existing file in the dialog asks before it is replaced, as save dialogs do.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (suggested_name) gtk_file_chooser_set_current_name(chooser, suggested_name->c_str());
  }
  const auto scripted = take_scripted_answer();
  if (scripted) respond_when_shown(GTK_DIALOG(dialog.get()), scripted->accept ? kScriptedPick : GTK_RESPONSE_CANCEL);

  const int response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
  if (scripted && response == kScriptedPick) return std::optional<std::string>(scripted->path);
  if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::string>();
  const GText path(gtk_file_chooser_get_filename(chooser));
  if (!path) return qw::unexpected(Refusal::not_local);
  return std::optional<std::string>(std::string(path.get()));
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info: return GTK_MESSAGE_INFO;
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      pattern += '[';
      pattern += lower ? c : static_cast<char>(c - 'A' + 'a');
      pattern += upper ? c : static_cast<char>(c - 'a' + 'A');
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkDialogs::GtkDialogs(MainLoopRunner run_on_main, ParentWindow parent)
    : run_on_main_(std::move(run_on_main)), parent_(std::move(parent)) {}

PathChoice GtkDialogs::choose_file_to_open(const FileFilter& filter, const std::string& folder) {
  PathChoice choice{std::optional<std::string>()};
  run_on_main_([&] {
    choice = run_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, filter, nullptr, std::nullopt, folder,
                              parent_ ? parent_() : nullptr);
  });
  return choice;
}

PathChoice GtkDialogs::choose_file_to_save(const FileFilter& filter, const std::string& suggested_name,
                                           const std::optional<std::string>& title, const std::string& folder) {
  PathChoice choice{std::optional<std::string>()};
  run_on_main_([&] {
    choice = run_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, filter, &suggested_name, title, folder,
                              parent_ ? parent_() : nullptr);
  });
  return choice;
}

bool GtkDialogs::ask(const Question& question) {
  bool accepted = false;
  run_on_main_([&] {
    Widget dialog = hold(gtk_message_dialog_new(
        parent_ ? parent_() : nullptr, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        message_type(question.kind), GTK_BUTTONS_NONE, "%s", question.text.c_str()));
    gtk_window_set_title(GTK_WINDOW(dialog.get()), question.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), question.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), question.accept_label.c_str(), GTK_RESPONSE_ACCEPT);
    if (const auto scripted = take_scripted_answer()) {
      respond_when_shown(GTK_DIALOG(dialog.get()), scripted->accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    }
    accepted = gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT;
  });
  return accepted;
}

}  // namespace qw::commands
