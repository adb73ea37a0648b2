#include "lib/desktop/window.h"

#include <webkit2/webkit2.h>

#include <vector>

#include "lib/desktop/app.h"
#include "lib/desktop/content_requests.h"
#include "lib/glib_ptr.h"
#include "lib/desktop/import_chooser.h"
#include "lib/desktop/menu.h"
#include "lib/desktop/page_dialogs.h"
#include "lib/desktop/page_memory.h"
#include "lib/desktop/page_process_guard.h"
#include "lib/desktop/page_revival.h"
#include "lib/navigation.h"
#include "lib/desktop/page_script.h"
#include "lib/desktop/press_key_order.h"
#include "lib/desktop/schemes.h"
#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {
namespace {

// Set on the view once its first page has committed: the view's address names a loading page
// before then.
constexpr const char* kPageShown = "qw-page-shown";

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    std::string uri = request_uri(webkit_navigation_policy_decision_get_navigation_action(nav));
    const char* shown = g_object_get_data(G_OBJECT(view), kPageShown) ? webkit_web_view_get_uri(view) : nullptr;
    if (!guard_navigation(uri, shown ? shown : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    refuse_new_window(request_uri(webkit_navigation_policy_decision_get_navigation_action(nav)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// window.open() arrives only here.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  refuse_new_window(request_uri(action));
  return nullptr;
}

PageEnd page_end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return PageEnd::crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return PageEnd::out_of_memory;
    default: return PageEnd::ended_by_program;
  }
}

void start_page(App& app, WebKitWebView* view) {
  const WindowConfig* entry = find_window(app.context().config, "main");
  if (!entry) return;
  // A page starting afresh, not one navigating away from what it showed.
  g_object_set_data(G_OBJECT(view), kPageShown, nullptr);
  std::string start = std::string(kAppOrigin) + "/" + entry->url;
  webkit_web_view_load_uri(view, start.c_str());
}

// Everything the writer's text needs is on the native side (the file, the recovery copy, the last
// script), so a page started again offers it as a start after a crash does.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->set_web_process_alive(false);
  app->forget_listeners();
  // The engine reads a kill by the kernel for memory as a crash; the kernel's counts tell.
  const PageEnd why = app->page_oom_watch().page_ended(page_end_of(reason));
  log::error(kLibTarget, why == PageEnd::crashed         ? "the web view's process crashed"
                         : why == PageEnd::out_of_memory ? "the web view's process ran out of memory"
                                                         : "the web view's process ended");
  // What the page asked of the window went with it: its dialogs would answer nobody, and the
  // writer's wait for it is over.
  app->unanswered_guard().page_ended();
  app->page_ended_with_request_held();
  if (const int closed = close_page_dialogs(app->main_window()); closed > 0) {
    log::warn(kLibTarget, "closed " + std::to_string(closed) + " dialog(s) the page had open");
  }
  // Ended on purpose (a restart into a new version ends it before the program starts again).
  if (!app->main_window() || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (app->page_revival().page_ended(PageRevival::Clock::now()) == AfterPageEnd::give_up) {
    log::error(kLibTarget, "the page ended again soon after it was started again: not starting it again");
    tell_page_lost_and_exit(*app, why);
    return;
  }
  log::warn(kLibTarget, "starting the page again");
  start_page(*app, view);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    g_object_set_data(G_OBJECT(view), kPageShown, GINT_TO_POINTER(1));
    app->set_web_process_alive(true);
    app->forget_listeners();  // a new document listens afresh
    app->page_oom_watch().page_started();
  }
  // Not kept in memory longer than the start needs them.
  constexpr guint kStartFilesKeptAfterLoadSeconds = 2;
  if (event == WEBKIT_LOAD_FINISHED) app->release_start_assets_after(kStartFilesKeptAfterLoadSeconds);
}

// Sent when the automation session ends or the page calls window.close().
void on_view_close(WebKitWebView*, gpointer data) { static_cast<App*>(data)->destroy_main_window(); }

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  request_close(*static_cast<App*>(data));
  return TRUE;  // the window goes only through destroy_main_window
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* app = static_cast<App*>(data);
  app->forget_main_window();
  app->exit(0);  // the last window is gone
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<App*>(data);
  glib::GPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), app->context().package.name.c_str());
  webkit_application_info_set_version(info.get(), 0, 2, 6);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

void set_default_icons(const AppContext& context) {
  std::vector<glib::ObjectPtr<GdkPixbuf>> pixbufs;
  for (const auto& png : context.icons) {
    glib::ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) continue;
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get())) pixbufs.push_back(glib::take_ref(pixbuf));
    }
  }
  if (pixbufs.empty()) return;  // the system's default icon
  // The list only borrows the icons; the window takes references of its own.
  glib::GPtr<GList, g_list_free> icons;
  for (const auto& pixbuf : pixbufs) icons.reset(g_list_append(icons.release(), pixbuf.get()));
  gtk_window_set_default_icon_list(icons.get());
}

glib::ObjectPtr<WebKitWebContext> make_web_context(App& app) {
  std::string data = (app.app_data_folder() / "webview" / "data").string();
  std::string cache = (app.app_data_folder() / "webview" / "cache").string();
  glib::ObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  MemorySettingsPtr memory = page_memory_settings();
  glib::ObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), "memory-pressure-settings", memory.get(), nullptr)));
  // A single document served from the program itself: no web cache to keep.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(app, context.get());
  auto guarded = guard_page_process(context.get(), app.app_data_folder() / "webview" / "extension");
  if (!guarded) log::warn(kLibTarget, "the page's process may outlive the program: " + guarded.error());
  if (app.options().automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), &app);
  }
  return context;
}

}  // namespace

qw::Expected<qw::Ok, std::string> create_main_window(App& app, const MenuBuilder& build_menu, GtkAccelGroup* accel) {
  const WindowConfig* entry = find_window(app.context().config, "main");
  if (!entry) return qw::unexpected(std::string("window not found"));
  const WindowConfig config = *entry;

  // The view holds the context, content manager and settings; these references end here.
  glib::ObjectPtr<WebKitWebContext> context = make_web_context(app);
  glib::ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  glib::GPtr<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(page_start_script(app.page_token(), app.options().automation).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), script.get());

  glib::ObjectPtr<WebKitSettings> settings(webkit_settings_new());
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  // Every window.open() reaches the refusal (and its log line), not only those with a gesture.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
  // One document, painted in place: composited layers cost a GL context and tile memory, and a
  // tall sticky layer (the editor's gutters over a long script) keeps them repainting long after
  // the page is drawn. Nothing on the page needs them.
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page never navigates back: nothing to keep for going back to it.
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                            content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                            app.options().automation ? TRUE : FALSE, nullptr));
  if (!view) return qw::unexpected(std::string("could not create the web view"));

  keep_keys_after_presses(view, content.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &app);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &app);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_import_chooser), static_cast<AppHandle*>(&app));
  refuse_content_requests(view, context.get());

  // The page's process takes longest to start: it starts before the rest of the window is built.
  // Its first request is answered from the main loop, after this function has put the window in
  // the app's hands.
  std::string start = std::string(kAppOrigin) + "/" + config.url;
  app.page_oom_watch().page_started();
  webkit_web_view_load_uri(view, start.c_str());

  auto menu = build_menu();
  if (!menu) {
    g_object_ref_sink(view);
    g_object_unref(view);
    return qw::unexpected(std::move(menu).error());
  }
  GtkWidget* menu_bar = *menu;

  set_default_icons(app.context());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);

  // The configured sizes are the page's; the menu bar comes on top of them.
  int menu_height = 0;
  gtk_widget_show_all(menu_bar);
  gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height + menu_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height + menu_height);

  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &app);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &app);
  app.adopt_main_window(GTK_WINDOW(window), view);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return qw::Ok{};
}

}  // namespace qw::shell
