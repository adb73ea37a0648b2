#include "commands/clipboard_commands.h"

#include <gtk/gtk.h>

#include <memory>

#include "lib/command.h"
#include "lib/main_loop.h"

namespace qw::commands {
namespace {

// Served from the copy the clipboard owns, so nothing is copied until someone pastes.
void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer owned) {
  const auto* text = static_cast<const std::string*>(owned);
  gtk_selection_data_set_text(data, text->data(), static_cast<gint>(text->size()));
}

// GTK calls this once the clipboard lets go of the text (a newer copy, or another owner).
void drop_text(GtkClipboard*, gpointer owned) { const std::unique_ptr<std::string> text(static_cast<std::string*>(owned)); }

struct TargetListUnref {
  void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
};

}  // namespace

std::string copy_error_sentence(CopyError error) {
  switch (error) {
    case CopyError::not_whole: return "The copy did not arrive whole, so the clipboard was not changed. Try again.";
    case CopyError::too_large: return "The selection is larger than 16 MB, the most the program copies.";
    case CopyError::not_text: return "The copy was not readable text, so the clipboard was not changed.";
    case CopyError::not_taken: return "The clipboard did not take the copy. Try again.";
  }
  return "The clipboard did not take the copy. Try again.";
}

qw::Expected<std::string, CopyError> copied_text(TextUploads& uploads, const ClipboardSetArgs& args) {
  auto taken = uploads.take(args.upload_id);
  if (!taken) return qw::unexpected(CopyError::not_whole);
  // The uploads hold a copy to a script's size as its pieces arrive; this holds for any other way in.
  if (taken->size() > files::kScriptSizeLimit) return qw::unexpected(CopyError::too_large);
  if (!g_utf8_validate_len(taken->data(), taken->size(), nullptr)) return qw::unexpected(CopyError::not_text);
  return std::move(*taken);
}

qw::Expected<qw::Ok, CopyError> set_clipboard_text(TextUploads& uploads, const ClipboardSetArgs& args,
                                                   const ClipboardOwner& own) {
  auto text = copied_text(uploads, args);
  if (!text) return qw::unexpected(text.error());
  const bool taken = main_loop::call([&own, &text] { return own(std::move(*text)); });
  if (!taken) return qw::unexpected(CopyError::not_taken);
  return qw::Ok{};
}

bool gtk_clipboard_owner(std::string text) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  const std::unique_ptr<GtkTargetList, TargetListUnref> targets(gtk_target_list_new(nullptr, 0));
  gtk_target_list_add_text_targets(targets.get(), 0);
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(targets.get(), &count);
  auto owned = std::make_unique<std::string>(std::move(text));
  const bool set = gtk_clipboard_set_with_data(clipboard, table, static_cast<guint>(count), serve_text, drop_text,
                                               owned.get()) != FALSE;
  gtk_target_table_free(table, count);
  // Once set, the clipboard owns the text and gives it to drop_text when it lets go.
  if (set) static_cast<void>(owned.release());
  return set;
}

// Runs as a task: taking and checking 16 MB is no work for the main loop, which only hands the
// text to the clipboard.
std::vector<shell::CommandRow> clipboard_command_rows() {
  using shell::command;
  const auto answer = [](const qw::Expected<qw::Ok, CopyError>& result) {
    return result ? shell::Outcome::null() : shell::Outcome::sentence(copy_error_sentence(result.error()));
  };
  const auto set = [](TextUploads& uploads, const ClipboardSetArgs& args) {
    return set_clipboard_text(uploads, args, gtk_clipboard_owner);
  };
  return {command<ClipboardSetArgs, TextUploads>("clipboard_set_text", shell::RunOn::task, set, answer)};
}

}  // namespace qw::commands
