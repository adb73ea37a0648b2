#pragma once
// The chooser behind the page's import file input. WebKit hands the page's accept list over only
// as MIME types, which know nothing of .fountain or .fdx, so the files the import takes are
// offered here by name, with "All files" beside them. The dialog runs without blocking the loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/glib_ptr.h"

namespace qw::shell {

inline constexpr std::array<std::string_view, 5> kImportExtensions{".fountain", ".fdx", ".pdf", ".docx", ".txt"};
inline constexpr const char* kImportFilterName = "Scripts (*.fountain, *.fdx, *.pdf, *.docx, *.txt)";

// "Pilot.PDF" is offered too: names are compared without letter case.
inline bool is_importable_name(const char* name) {
  if (!name) return false;
  glib::CharsPtr lower(g_utf8_strdown(name, -1));
  const std::string_view text(lower.get());
  for (std::string_view extension : kImportExtensions) {
    if (text.size() >= extension.size() && text.substr(text.size() - extension.size()) == extension) return true;
  }
  return false;
}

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

inline gboolean importable(const GtkFileFilterInfo* info, gpointer) {
  return is_importable_name(info->display_name ? info->display_name : info->filename) ? TRUE : FALSE;
}

inline void respond(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<PendingChoice*>(data)->answer(GTK_FILE_CHOOSER(dialog), response);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

inline void forget(gpointer data, GClosure*) { std::unique_ptr<PendingChoice> pending(static_cast<PendingChoice*>(data)); }

}  // namespace import_chooser_detail

// The web view's "run-file-chooser" handler: always answers the request itself.
inline gboolean run_import_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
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

  GtkFileFilter* scripts = gtk_file_filter_new();  // the chooser takes both filters over
  gtk_file_filter_set_name(scripts, kImportFilterName);
  gtk_file_filter_add_custom(scripts, GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
                             detail::importable, nullptr, nullptr);
  gtk_file_chooser_add_filter(chooser, scripts);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All files");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);

  auto pending = std::make_unique<detail::PendingChoice>(request);
  g_signal_connect_data(dialog, "response", G_CALLBACK(detail::respond), pending.release(), detail::forget,
                        GConnectFlags(0));
  gtk_widget_show(dialog);
  return TRUE;
}

}  // namespace qw::shell
