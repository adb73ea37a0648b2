#include "lib/desktop/app.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include "lib/desktop/command_table.h"
#include "lib/desktop/page_dialogs.h"
#include "lib/desktop/window.h"
#include "lib/menu_event.h"
#include "lib/glib_ptr.h"
#include "lib/main_loop.h"
#include "lib/navigation.h"
#include "lib/paths.h"
#include "lib/targets.h"
#include "log/log.h"
#include "updater/page_updater.h"
#include "updater/staged_file.h"

namespace qw::shell {
namespace {

// 128 bits from the system's random source, as hex. Empty (and so matching no request) should the
// source fail, which leaves the page without commands rather than open to its frames.
std::string make_page_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0x0f];
  }
  return token;
}

}  // namespace

App::App(AppContext context, AppOptions options)
    : context_(std::move(context)),
      options_(options),
      page_token_(options_.page_token.empty() ? make_page_token() : options_.page_token),
      workers_(std::make_unique<WorkerPool>(std::clamp(std::thread::hardware_concurrency(), 4u, 8u))),
      channel_reader_(std::make_unique<WorkerPool>(1)),
      asset_reader_(std::make_unique<WorkerPool>(2)),
      dispatcher_(command_rows()),
      app_data_folder_(shell::app_data_folder(context_.config.identifier)),
      log_folder_(shell::log_folder(context_.config.identifier)) {
  const UpdaterConfig& settings = context_.config.updater;
  auto updater = updater::make_updater(settings.endpoints, settings.pubkey, context_.package.version, options_.executable);
  if (updater) updater_ = std::move(*updater);
  else updater_unavailable_ = "Updates are not available: " + updater.error() + ".";
  // What downloads ended by a kill left beside the executable: off the main thread, since the
  // folder may be slow to list.
  if (!options_.executable.empty()) {
    workers_->spawn([executable = options_.executable] {
      if (const std::size_t removed = updater::remove_abandoned_updates(executable); removed > 0) {
        log::info(kLibTarget, "removed " + std::to_string(removed) + " unfinished update download(s)");
      }
    });
  }
}

App::~App() {
  // Worker threads may still be busy with a hanging request; the process ends without them.
  (void)workers_.release();
  (void)channel_reader_.release();
  (void)asset_reader_.release();
}

void App::exit(int code) {
  exit_code_.store(code);
  main_loop::post([this] {
    if (loop_ && g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
  });
}

void App::restart() {
  restart_requested_.store(true);
  exit(0);
}

void App::prepare_start_assets() {
  asset_reader_->spawn([prepared = start_assets_, &context = context_] {
    prepared->prepare(context.assets, context.config.csp, kAppOrigin);
  });
  // Should the page never finish loading, they go anyway; later requests unpack as usual.
  constexpr guint kKeptAtMostSeconds = 30;
  release_start_assets_after(kKeptAtMostSeconds);
}

void App::release_start_assets_after(guint seconds) {
  g_timeout_add_seconds(
      seconds,
      [](gpointer data) {
        static_cast<StartAssets*>(data)->release();
        return G_SOURCE_REMOVE;
      },
      start_assets_.get());
}

int App::run_loop() {
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  g_main_loop_run(loop_.get());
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
  held_request_.reset();
}

void App::tell_writer(const WriterMessage& message) {
  if (!window_) {
    AppHandle::tell_writer(message);
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_OK, "%s", message.text.c_str());
  if (!message.copyable.empty()) {
    // A label the writer can select and copy from, as the folder is what they came for.
    GtkWidget* copyable = gtk_label_new(message.copyable.c_str());
    gtk_label_set_selectable(GTK_LABEL(copyable), TRUE);
    gtk_label_set_line_wrap(GTK_LABEL(copyable), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(copyable), PANGO_WRAP_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(copyable), 60);
    gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), copyable, FALSE,
                       FALSE, 0);
    gtk_widget_show(copyable);
  }
  mark_program_dialog(dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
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
  // Set for the close and quit requests, whose hearing the window watches.
  UnansweredGuard* guard = nullptr;
};

void emitted(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EmitPending> pending(static_cast<EmitPending*>(data));
  glib::ErrorPtr error;
  glib::ObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result,
                                                                             glib::out(error)));
  // Run, or failed in the page: either way it answered.
  if (pending->guard) pending->guard->heard();
  if (error && pending->on_failure) pending->on_failure(error->message);
}

std::optional<GuardRequest> guard_request(const std::string& event) {
  if (event == kCloseRequestedEvent) return GuardRequest::close;
  if (event == kQuitRequestedEvent) return GuardRequest::quit;
  return std::nullopt;
}

}  // namespace

void App::emit(const std::string& event, std::string payload_json,
               std::function<void(const std::string&)> on_failure) {
  if (!valid_event_name(event)) {
    if (on_failure) on_failure("invalid event name " + event);
    return;
  }
  main_loop::post([this, event, payload = std::move(payload_json), on_failure = std::move(on_failure)]() mutable {
    if (!view_) {
      if (on_failure) on_failure("the main window is not open");
      return;
    }
    const auto request = guard_request(event);
    if (request && guard_delivery(web_process_alive_, page_listens(event)) == GuardDelivery::hold) {
      // Keys typed on the first screen are the page's before it listens: the request waits for
      // it, and the writer is told if it does not come. The latest request is the one asked.
      log::info(kLibTarget, "the window does not listen yet: " + event + " waits for it");
      held_request_ = HeldRequest{event, std::move(payload), std::move(on_failure)};
      unanswered_guard_.sent(*request);
      return;
    }
    if (!page_listens(event)) {
      if (!web_process_alive_ && on_failure) on_failure(std::string(kPageGone));
      return;  // nobody listening: nothing to deliver
    }
    std::string script = "window.__QUORVALLEN_IPC__.emit(" + json_string(event) + ", " + payload + "); undefined";
    auto pending = std::make_unique<EmitPending>(EmitPending{std::move(on_failure)});
    if (request) {
      pending->guard = &unanswered_guard_;
      unanswered_guard_.sent(*request);
    }
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, emitted, pending.release());
  });
}

void App::listen(const std::string& event) {
  listened_.insert(event);
  if (!held_request_ || held_request_->event != event) return;
  HeldRequest held = std::move(*held_request_);
  held_request_.reset();
  log::info(kLibTarget, "the window listens: " + event + " goes to it");
  emit(held.event, std::move(held.payload_json), std::move(held.on_failure));
}

void App::page_ended_with_request_held() {
  if (!held_request_) return;
  if (const auto request = guard_request(held_request_->event)) unanswered_guard_.sent(*request);
}

}  // namespace qw::shell
