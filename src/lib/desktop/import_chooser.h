#pragma once
// The chooser behind the page's import file input. It offers the kind of file the writer asked for
// (import_kinds.h says how the page names it), with "All files" beside it, and starts in the
// writer's documents folder. The dialog runs without blocking the loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dialog_folders.h"
#include "lib/app_handle.h"
#include "lib/desktop/import_kinds.h"
#include "lib/glib_ptr.h"

namespace qw::shell {

namespace import_chooser_detail {

// The page's request, answered exactly once: with the chosen files, or cancelled when the dialog
// goes away any other way.
class PendingChoice {
 public:
  explicit PendingChoice(WebKitFileChooserRequest* request) : request_(glib::take_ref(request)) {}
  PendingChoice(const PendingChoice&) = delete;
  PendingChoice& operator=(const PendingChoice&) = delete;
  ~PendingChoice() {
    if (!answered_) webkit_file_chooser_request_cancel(request_.get());
  }

  void answer(GtkFileChooser* chooser, gint response) {
    if (answered_) return;
    answered_ = true;
    if (response != GTK_RESPONSE_ACCEPT) {
      webkit_file_chooser_request_cancel(request_.get());
      return;
    }
    std::unique_ptr<GSList, void (*)(GSList*)> names(gtk_file_chooser_get_filenames(chooser),
                                                     [](GSList* list) { g_slist_free_full(list, g_free); });
    std::vector<const gchar*> files;
    for (GSList* item = names.get(); item; item = item->next) files.push_back(static_cast<const gchar*>(item->data));
    if (files.empty()) {
      webkit_file_chooser_request_cancel(request_.get());
      return;
    }
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request_.get(), files.data());
  }

 private:
  glib::ObjectPtr<WebKitFileChooserRequest> request_;
  bool answered_ = false;
};

inline gboolean importable(const GtkFileFilterInfo* info, gpointer data) {
  const char* name = info->display_name ? info->display_name : info->filename;
  return name && has_import_extension(name, *static_cast<const std::vector<std::string>*>(data)) ? TRUE : FALSE;
}

inline void forget_extensions(gpointer data) {
  std::unique_ptr<std::vector<std::string>> gone(static_cast<std::vector<std::string>*>(data));
}

inline ImportFilter requested_filter(WebKitFileChooserRequest* request) {
  std::vector<std::string> types;
  for (const gchar* const* type = webkit_file_chooser_request_get_mime_types(request); type && *type; ++type) {
    types.emplace_back(*type);
  }
  return import_filter_for(types);
}

inline void respond(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<PendingChoice*>(data)->answer(GTK_FILE_CHOOSER(dialog), response);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

inline void forget(gpointer data, GClosure*) { std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data)); }

}  // namespace import_chooser_detail

// The web view's "run-file-chooser" handler (`data`: the AppHandle); always answers the request itself.
inline gboolean run_import_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  namespace detail = import_chooser_detail;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Import", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));

  ImportFilter wanted = detail::requested_filter(request);
  GtkFileFilter* scripts = gtk_file_filter_new();  // the chooser takes both filters over
  gtk_file_filter_set_name(scripts, wanted.name.c_str());
  auto extensions = std::make_unique<std::vector<std::string>>(std::move(wanted.extensions));
  gtk_file_filter_add_custom(scripts, GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
                             detail::importable, extensions.release(), detail::forget_extensions);
  gtk_file_chooser_add_filter(chooser, scripts);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);

  // Without a folder of its own the chooser opens on Recent, empty for a new writer.
  if (auto* app = static_cast<AppHandle*>(data)) {
    if (const auto folders = app->states().get<commands::DialogFolders>()) {
      gtk_file_chooser_set_current_folder(chooser, folders->for_script(std::nullopt).c_str());
    }
  }

  auto pending = std::make_unique<detail::PendingChoice>(request);
  g_signal_connect_data(dialog, "response", G_CALLBACK(detail::respond), pending.release(), detail::forget,
                        GConnectFlags(0));
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace qw::shell
