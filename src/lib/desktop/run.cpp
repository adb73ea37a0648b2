#include "lib/desktop/run.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "lib/desktop/app.h"
#include "lib/config.h"
#include "lib/exit_handler.h"
#include "lib/main_loop.h"
#include "lib/desktop/menu.h"
#include "lib/page_engine.h"
#include "lib/paths.h"
#include "lib/session_bus.h"
#include "lib/desktop/setup.h"
#include "lib/single_instance.h"
#include "lib/targets.h"
#include "log/log.h"
#include "tools/embedded_assets.h"
#include "updater/page_updater.h"

namespace qw::shell {
namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct ContextJob {
  std::optional<qw::Expected<AppContext, std::string>> result;
};

void* create_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = create_app_context(AssetTable::from_raw(embedded::raw_assets()));
  return nullptr;
}

AppContext create_context_on_own_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  ContextJob job;
  int err = pthread_create(&thread, &attr, create_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
  pthread_setname_np(thread, "app-context");  // creates the generated application context
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    fail("creating the generated application context panicked: " +
         (job.result ? job.result->error() : std::string("no result")));
  }
  return std::move(**job.result);
}

bool wants_automation(int argc, char** argv) {
#ifdef QW_TEST_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

// "--page-token=<32 hex digits>", taken only with automation in test builds.
std::string test_page_token(int argc, char** argv) {
#ifdef QW_TEST_AUTOMATION
  constexpr std::string_view kFlag = "--page-token=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kFlag)) continue;
    const std::string_view token = arg.substr(kFlag.size());
    const bool hex = token.size() == 32 && std::all_of(token.begin(), token.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (hex) return std::string(token);
  }
#else
  (void)argc;
  (void)argv;
#endif
  return {};
}

struct SetupJob {
  App* app;
  GtkAccelGroup* accel;
};

gboolean run_setup(gpointer data) {
  auto* job = static_cast<SetupJob*>(data);
  App& app = *job->app;
  GtkAccelGroup* accel = job->accel;
  const MenuBuilder build_menu = [&app, accel]() -> qw::Expected<GtkWidget*, std::string> {
    auto menu = build_app_menu(app, accel);
    if (!menu) fail("error while building Quorvallen Writer: " + menu.error());
    return menu;
  };
  auto done = setup_app(app, build_menu, accel);
  if (!done) fail("Failed to setup app: error encountered during setup hook: " + done.error());
  return G_SOURCE_REMOVE;
}

[[noreturn]] void end_quietly(const char* message) {
  if (message) std::fprintf(stderr, "%s\n", message);
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

void start_again(const std::filesystem::path& executable, char** argv) {
  std::fflush(nullptr);
  // The path recorded at start: after an update /proc/self/exe still names the replaced file.
  const std::string path = executable.empty() ? std::string("/proc/self/exe") : executable.string();
  execv(path.c_str(), argv);
  log::error(kLibTarget, "could not start the program again from " + path + ": " + std::strerror(errno));
  log::stop();
  std::_Exit(1);
}

void run(int argc, char** argv) {
  AppOptions options;
  options.executable = updater::running_executable();
  options.automation = wants_automation(argc, argv);
  if (options.automation) options.page_token = test_page_token(argc, argv);
  if (!options.automation) {
    // WebKit opens a remote inspector wherever these point, in any build.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  page_engine::choose();
  // Before any thread starts: the C allocator gives each allocating thread an arena of its own
  // (here GIO's, the engine's and the task pool's), and the free memory spread over ten or so of
  // them crept up through a long session. This process's few busy threads share two.
  mallopt(M_ARENA_MAX, 2);
  g_set_prgname("quorvallen-writer");  // the window class the launcher entry names
  if (!gtk_init_check(&argc, &argv)) fail("error while building Quorvallen Writer: cannot open the display");
  // Before the window and the page's engine ask for it on this thread (see session_bus.h).
  SessionBus session_bus;
  main_loop::adopt_current_thread();

  AppContext context = create_context_on_own_thread();
  g_set_application_name(context.package.name.c_str());

  // Before the log or any other file of the data folder is touched.
  SingleInstance instance = SingleInstance::claim(context.config.identifier, app_data_folder(context.config.identifier));
  if (instance.outcome() == SingleInstance::Outcome::HandedOver) end_quietly(nullptr);
  if (instance.outcome() == SingleInstance::Outcome::AlreadyRunning) {
    end_quietly("Quorvallen Writer is already running with this data folder.");
  }

  // The application is built: logging first, then the menu.
  std::filesystem::path logs = log_folder(context.config.identifier);
  std::filesystem::path state_root = logs.parent_path();
  std::error_code ec;
  if (std::filesystem::create_directories(state_root, ec)) ::chmod(state_root.c_str(), 0700);
  auto logging = log::start(logs);
  if (!logging) fail("error while building Quorvallen Writer: " + logging.error());
  log::info(kLibTarget, context.package.name + " " + context.package.version + " starting (process " +
                            std::to_string(::getpid()) + ")");

  App app(std::move(context), options);
  // The page's files are unpacked while the window and the page's process are made.
  app.prepare_start_assets();
  instance.on_another_start([&app] {
    if (GtkWindow* window = app.main_window()) gtk_window_present(window);
  });
  GtkAccelGroup* accel = gtk_accel_group_new();
  SetupJob setup{&app, accel};
  g_idle_add_full(G_PRIORITY_HIGH, run_setup, &setup, nullptr);
  int status = app.run_loop();

  on_app_exit(app);
  log::info(kLibTarget, app.restart_requested() ? "restarting" : "exiting with status " + std::to_string(status));
  if (app.restart_requested()) {
    // The page's process watches for this process to end, which a restart never does: it is ended
    // here, as its own thread may be too busy to notice the program go.
    if (WebKitWebView* view = app.main_view()) webkit_web_view_terminate_web_process(view);
    instance.release();
    start_again(app.options().executable, argv);
  }
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace qw::shell
