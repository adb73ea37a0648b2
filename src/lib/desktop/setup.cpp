/*
 * Prepares the shared state every module's commands take, then the main window.
 * register_shared_states makes the app data folder, registers each module's objects in the app's
 * state registry, and starts the account's start-up revoke task. setup_app builds the main window
 * only after all of that succeeded, and otherwise returns the first failure's text.
 */
#include "lib/desktop/setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "account/service_address.h"
#include "account/wiring.h"
#include "commands/file_rows.h"
#include "copies/copies_rows.h"
#include "lib/desktop/app.h"
#include "sync/sync_rows.h"
#include "lib/desktop/window.h"

namespace qw::shell {

qw::Expected<qw::Ok, std::string> register_shared_states(AppHandle& app) {
  namespace fs = std::filesystem;
  fs::path folder = app.app_data_folder();
  // An empty folder path is refused before any directory is made.
  if (folder.empty()) return qw::unexpected(std::string("unknown path"));
  std::error_code ec;
  bool created = fs::create_directories(folder, ec);
  if (ec) return qw::unexpected(ec.message());
  if (!fs::is_directory(folder, ec)) return qw::unexpected(std::string(std::strerror(ENOTDIR)));
  // create_directories reports whether it made the folder now, so only a new folder is narrowed to
  // owner-only access; an existing one keeps its mode. A path that exists but is not a directory
  // fails with ENOTDIR's text.
  if (created) ::chmod(folder.c_str(), 0700);

  // Each module registers the shared objects its command rows take.
  StateRegistry& states = app.states();
  // Every call in a braced list runs, left to right, before any result is checked. A later module
  // therefore registers even when an earlier one failed, and only the first failure is returned.
  for (auto registered : {commands::register_file_states(states, folder),
                          manage_each(states, commands::gtk_dialogs_for(app))}) {
    if (!registered) return registered;
  }
  // The account is registered before sync, because sync's states take the account it returns.
  auto account = account::register_account_state(states, account::api_base());
  if (!account) return qw::unexpected(std::move(account).error());
  for (auto registered : {sync::register_sync_states(states, folder, *account),
                          copies::register_copies_states(states, folder)}) {
    if (!registered) return registered;
  }

  account::startup_revoke_task(app);
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> setup_app(App& app, const MenuBuilder& build_menu, GtkAccelGroup* accel) {
  auto states = register_shared_states(app);
  if (!states) return states;
  return create_main_window(app, build_menu, accel);
}

}  // namespace qw::shell
