#include "lib/desktop/page_dialogs.h"

#include <vector>

#include "lib/glib_ptr.h"

namespace qw::shell {
namespace {

constexpr const char* kProgramDialog = "qw-program-dialog";

}  // namespace

void mark_program_dialog(GtkWidget* dialog) { g_object_set_data(G_OBJECT(dialog), kProgramDialog, GINT_TO_POINTER(1)); }

int close_page_dialogs(GtkWindow* parent) {
  if (!parent) return 0;
  // Answering one may destroy others (a question over a chooser): each is held while they are answered.
  std::vector<glib::ObjectPtr<GtkWidget>> page_dialogs;
  glib::GPtr<GList, g_list_free> toplevels(gtk_window_list_toplevels());
  for (GList* item = toplevels.get(); item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!GTK_IS_DIALOG(window) || gtk_window_get_transient_for(window) != parent) continue;
    if (g_object_get_data(G_OBJECT(window), kProgramDialog)) continue;
    page_dialogs.push_back(glib::take_ref(GTK_WIDGET(window)));
  }
  // A dialog run in place returns this answer to its caller, which cancels; the others' handlers
  // take it as a cancel and destroy them.
  for (const auto& dialog : page_dialogs) gtk_dialog_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_DELETE_EVENT);
  return static_cast<int>(page_dialogs.size());
}

}  // namespace qw::shell
