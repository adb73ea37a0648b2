#include "lib/desktop/app.h"

#include <algorithm>
#include <thread>

#include "lib/desktop/command_table.h"
#include "lib/main_loop.h"
#include "lib/paths.h"
#include "lib/targets.h"
#include "log/log.h"
#include "updater/page_updater.h"

namespace qw::shell {

App::App(AppContext context, AppOptions options)
    : context_(std::move(context)),
      options_(options),
      workers_(std::make_unique<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 4u, 8u))),
      dispatcher_(command_rows()),
      app_data_folder_(shell::app_data_folder(context_.config.identifier)),
      log_folder_(shell::log_folder(context_.config.identifier)) {
  const UpdaterConfig& settings = context_.config.updater;
  auto updater = updater::make_updater(settings.endpoints, settings.pubkey, context_.package.version, options_.executable);
  if (updater) updater_ = std::move(*updater);
  else updater_unavailable_ = "Updates are not available: " + updater.error() + ".";
}

App::~App() {
  // Worker threads may still be busy with a hanging request; the process ends without them.
  (void)workers_.release();
  if (loop_) g_main_loop_unref(loop_);
}

void App::exit(int code) {
  exit_code_.store(code);
  main_loop::post([this] {
    if (loop_ && g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
  });
}

void App::restart() {
  restart_requested_.store(true);
  exit(0);
}

int App::run_loop() {
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
  return exit_code_.load();
}

void App::adopt_main_window(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_ = view;
}

void App::forget_main_window() {
  window_ = nullptr;
  view_ = nullptr;
  listened_.clear();
}

void App::destroy_main_window() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

namespace {

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

struct EmitPending {
  std::function<void(const std::string&)> on_failure;
};

void emitted(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EmitPending> pending(static_cast<EmitPending*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) {
    if (pending->on_failure) pending->on_failure(error->message);
    g_error_free(error);
  }
}

}  // namespace

void App::emit(const std::string& event, nlohmann::json payload,
               std::function<void(const std::string&)> on_failure) {
  if (!valid_event_name(event)) {
    if (on_failure) on_failure("invalid event name " + event);
    return;
  }
  main_loop::post([this, event, payload = std::move(payload), on_failure = std::move(on_failure)]() mutable {
    if (!view_) {
      if (on_failure) on_failure("the main window is not open");
      return;
    }
    if (!page_listens(event)) return;  // nobody listening: nothing to deliver
    std::string script = "window.__QUORVALLEN_IPC__.emit(" + json_string(event) + ", " +
                         payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "); undefined";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, emitted, new EmitPending{std::move(on_failure)});
  });
}

}  // namespace qw::shell
