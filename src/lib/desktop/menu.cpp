#include "lib/desktop/menu.h"

#include <webkit2/webkit2.h>

#include "lib/desktop/app.h"
#include "lib/targets.h"
#include "lib/desktop/window.h"
#include "log/log.h"

namespace qw::shell {

namespace {

struct Item {
  App* app;
  std::string id;
  void (*act)(App&);
};

void activated(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<Item*>(data);
  if (item->act) item->act(*item->app);
  handle_menu_event(*item->app, item->id);
}

void free_item(gpointer data, GClosure*) { std::unique_ptr<Item> item(static_cast<Item*>(data)); }

void edit(App& app, const char* command) {
  if (app.main_view()) webkit_web_view_execute_editing_command(app.main_view(), command);
}

// Undo, Redo and Select All. The engine runs its Undo and Redo only while its native undo stack
// holds a step, and the editor's own edits (pastes, cuts, replace-all) leave none: Redo after
// undoing a paste did nothing. Its Select All selects what the editor has drawn, a screenful of a
// long script. Once the page listens it takes them to whatever has the focus; until then, the engine's.
template <const char* Command, const char* PageCommand>
void to_page(App& app) {
  const std::string event(kEditMenuEvent);
  if (!app.web_process_alive() || !app.page_listens(event)) {
    edit(app, Command);
    return;
  }
  app.emit(event, std::string("\"") + PageCommand + "\"", [&app](const std::string& error) {
    log::warn(kLibTarget, std::string("the page could not be asked for ") + PageCommand + ", so the engine's own command runs: " + error);
    edit(app, Command);
  });
}

constexpr char kUndoCommand[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char kRedoCommand[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char kSelectAllCommand[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;
constexpr char kPageUndo[] = "undo";
constexpr char kPageRedo[] = "redo";
constexpr char kPageSelectAll[] = "selectAll";

GtkWidget* add_item(GtkWidget* menu, App& app, const char* label, const char* id, void (*act)(App&),
                    guint shown_key = 0, GdkModifierType shown_mods = GdkModifierType(0)) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  if (shown_key) {
    // Shown, not bound: the page handles these keys itself.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), shown_key, shown_mods);
  }
  auto owned = std::make_unique<Item>(Item{&app, id, act});  // freed with the handler
  g_signal_connect_data(item, "activate", G_CALLBACK(activated), owned.release(), free_item, GConnectFlags(0));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

GtkWidget* add_submenu(GtkWidget* bar, const char* label) {
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

void show_about(App& app) {
  const auto& ctx = app.context();
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, ctx.package.name.c_str());
  gtk_about_dialog_set_version(about, ctx.package.version.c_str());
  if (!ctx.config.about.copyright.empty()) gtk_about_dialog_set_copyright(about, ctx.config.about.copyright.c_str());
  if (!ctx.config.about.comments.empty()) gtk_about_dialog_set_comments(about, ctx.config.about.comments.c_str());
  if (!ctx.config.about.publisher.empty()) {
    const char* authors[] = {ctx.config.about.publisher.c_str(), nullptr};
    gtk_about_dialog_set_authors(about, authors);
  }
  if (!ctx.config.about.notices.empty()) {
    gtk_about_dialog_set_license(about, ctx.config.about.notices.c_str());
    gtk_about_dialog_set_wrap_license(about, TRUE);
  }
  gtk_about_dialog_set_logo_icon_name(about, nullptr);
  if (app.main_window()) gtk_window_set_transient_for(GTK_WINDOW(dialog), app.main_window());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

void request_close(App& app) {
  if (!app.main_window()) return;
  // A page not listening yet is still asked (once it listens): the first screen may hold typed keys.
  if (!app.web_process_alive()) {
    app.destroy_main_window();
    return;
  }
  // The page decides; if it cannot even be asked, the window closes rather than trapping the writer.
  app.emit(std::string(kCloseRequestedEvent), "null", [&app](const std::string& error) {
    log::warn(kLibTarget, "the page could not be asked about closing, so the window closes: " + error);
    app.destroy_main_window();
  });
}

qw::Expected<GtkWidget*, std::string> build_app_menu(App& app, GtkAccelGroup* accel) {
  GtkWidget* bar = gtk_menu_bar_new();
  if (!bar) return qw::unexpected(std::string("could not create the menu bar"));
  g_object_ref_sink(bar);
  const auto ctrl = GDK_CONTROL_MASK;
  const auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

  GtkWidget* file = add_submenu(bar, "_File");
  add_item(file, app, "Close", "close", request_close);
  GtkWidget* quit = add_item(file, app, "Quit", std::string(kQuitItemId).c_str(), nullptr);
  gtk_widget_add_accelerator(quit, "activate", accel, GDK_KEY_q, ctrl, GTK_ACCEL_VISIBLE);

  GtkWidget* editm = add_submenu(bar, "_Edit");
  add_item(editm, app, "Undo", "undo", to_page<kUndoCommand, kPageUndo>, GDK_KEY_z, ctrl);
  add_item(editm, app, "Redo", "redo", to_page<kRedoCommand, kPageRedo>, GDK_KEY_z, ctrl_shift);
  gtk_menu_shell_append(GTK_MENU_SHELL(editm), gtk_separator_menu_item_new());
  add_item(editm, app, "Cu_t", "cut", [](App& a) { edit(a, WEBKIT_EDITING_COMMAND_CUT); }, GDK_KEY_x, ctrl);
  add_item(editm, app, "_Copy", "copy", [](App& a) { edit(a, WEBKIT_EDITING_COMMAND_COPY); }, GDK_KEY_c, ctrl);
  add_item(editm, app, "_Paste", "paste", [](App& a) { edit(a, WEBKIT_EDITING_COMMAND_PASTE); }, GDK_KEY_v, ctrl);
  add_item(editm, app, "Select _All", "select_all", to_page<kSelectAllCommand, kPageSelectAll>, GDK_KEY_a, ctrl);

  GtkWidget* window = add_submenu(bar, "_Window");
  add_item(window, app, "_Minimize", "minimize", [](App& a) {
    if (a.main_window()) gtk_window_iconify(a.main_window());
  });
  add_item(window, app, "Ma_ximize", "maximize", [](App& a) {
    if (!a.main_window()) return;
    if (gtk_window_is_maximized(a.main_window())) gtk_window_unmaximize(a.main_window());
    else gtk_window_maximize(a.main_window());
  });
  add_item(window, app, "Close", "close_window", request_close);

  GtkWidget* help = add_submenu(bar, "_Help");
  add_item(help, app, "_About", "about", show_about);
  return bar;
}

}  // namespace qw::shell
