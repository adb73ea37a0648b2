#pragma once
// The running application: the built-in context, shared states, worker pool, command dispatcher,
// the web context with the program's schemes, the main window, and the page's event listeners.
// Created and used on the main thread; the AppHandle members may be called from any thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "lib/app_handle.h"
#include "lib/config.h"
#include "lib/desktop/oom_kills.h"
#include "lib/desktop/page_revival.h"
#include "lib/desktop/unanswered_guard.h"
#include "lib/dispatcher.h"
#include "lib/glib_ptr.h"
#include "lib/start_assets.h"

namespace qw::updater {
class UpdaterService;
}

namespace qw::shell {

struct AppOptions {
  bool automation = false;  // let WebKitWebDriver drive the main window (test builds only)
  // With automation only: the page's secret, chosen by the test that drives the window so that it
  // can send commands itself; empty means one is made at start.
  std::string page_token;
  std::filesystem::path executable;  // as recorded at start: the file an update replaces and a restart runs
};

class App final : public AppHandle {
 public:
  App(AppContext context, AppOptions options);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // AppHandle
  StateRegistry& states() override { return states_; }
  TaskRunner& tasks() override { return *workers_; }
  // One thread that reads the page's request bodies in the order they arrive.
  TaskRunner& channel_reader() { return *channel_reader_; }
  // Two threads that unpack the page's own files, kept apart from commands that may wait on the network.
  TaskRunner& asset_reader() { return *asset_reader_; }
  // The files the page opens with, unpacked ahead on the asset threads (see `prepare_start_assets`).
  StartAssets& start_assets() { return *start_assets_; }
  // Unpacks the page's start files before the page asks for them; they are let go a while later.
  void prepare_start_assets();
  // Main thread. Lets the start files go in `seconds` (the page has loaded: only its screen's
  // second request for a preloaded file may still come).
  void release_start_assets_after(guint seconds);
  void exit(int code) override;
  void restart() override;
  using AppHandle::emit;
  void emit(const std::string& event, std::string payload_json,
            std::function<void(const std::string&)> on_failure = {}) override;
  std::filesystem::path app_data_folder() const override { return app_data_folder_; }
  std::filesystem::path log_folder() const override { return log_folder_; }
  GtkWindow* main_window() override { return window_; }
  void tell_writer(const WriterMessage& message) override;

  const AppContext& context() const { return context_; }
  const AppOptions& options() const { return options_; }
  Dispatcher& dispatcher() { return dispatcher_; }
  WebKitWebContext* web_context() { return web_context_; }
  WebKitWebView* main_view() { return view_; }
  // The secret the page's start script puts on each of its command requests; made at start.
  const std::string& page_token() const { return page_token_; }

  // Main thread. The window and view the setup hook creates.
  void adopt_main_window(GtkWindow* window, WebKitWebView* view);
  void forget_main_window();
  void destroy_main_window();
  bool web_process_alive() const { return web_process_alive_; }
  void set_web_process_alive(bool alive) { web_process_alive_ = alive; }
  // Main thread. Whether a page whose process ended is started again.
  PageRevival& page_revival() { return page_revival_; }
  // Main thread. Whether the close and quit requests sent to the page are heard.
  UnansweredGuard& unanswered_guard() { return unanswered_guard_; }
  // Main thread. The kernel's out-of-memory counts while the page runs.
  PageOomWatch& page_oom_watch() { return page_oom_watch_; }

  // The page's event listeners (event names it asked for), reset on every page load.
  // A close or quit request held for the page delivered once it listens for it.
  void listen(const std::string& event);
  void unlisten(const std::string& event) { listened_.erase(event); }
  bool page_listens(const std::string& event) const { return listened_.count(event) > 0; }
  void forget_listeners() { listened_.clear(); }
  // Main thread. The page's process ended: a held close or quit request waits for the next page,
  // and the writer is told should that one not listen either.
  void page_ended_with_request_held();

  // The updater service, shared with the tasks that use it; null when the program has none, and
  // then `updater_unavailable` says why.
  std::shared_ptr<updater::UpdaterService> updater() const { return updater_; }
  const std::string& updater_unavailable() const { return updater_unavailable_; }

  // Runs the event loop until the program ends; returns the exit status.
  int run_loop();
  bool restart_requested() const { return restart_requested_; }

 private:
  AppContext context_;
  AppOptions options_;
  StateRegistry states_;
  std::string page_token_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<WorkerPool> channel_reader_;
  std::unique_ptr<WorkerPool> asset_reader_;
  // Shared with the job that fills it, which may still run when the program ends.
  std::shared_ptr<StartAssets> start_assets_ = std::make_shared<StartAssets>();
  Dispatcher dispatcher_;
  std::filesystem::path app_data_folder_;
  std::filesystem::path log_folder_;
  std::shared_ptr<updater::UpdaterService> updater_;
  std::string updater_unavailable_;
  WebKitWebContext* web_context_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool web_process_alive_ = true;
  PageRevival page_revival_;
  UnansweredGuard unanswered_guard_{*this};
  PageOomWatch page_oom_watch_;
  std::set<std::string> listened_;
  // A close or quit request made before the page listened: the first screen may hold typed keys.
  struct HeldRequest {
    std::string event;
    std::string payload_json;
    std::function<void(const std::string&)> on_failure;
  };
  std::optional<HeldRequest> held_request_;
  std::atomic<int> exit_code_{0};
  std::atomic<bool> restart_requested_{false};
  glib::GPtr<GMainLoop, g_main_loop_unref> loop_;
};

}  // namespace qw::shell
