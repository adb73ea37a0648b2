/*
 * Prepares the data folder and registers every shared state before the main window is built.
 * setup_app calls register_shared_states first and creates the window only when that succeeds;
 * otherwise it returns that error text unchanged.
 */
#include "lib/setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "commands/wiring.h"
#include "account/service_address.h"
#include "account/wiring.h"
#include "lib/app.h"
#include "lib/sessions.h"
#include "lib/shared_states.h"
#include "lib/window.h"

namespace qw::shell {

qw::Expected<qw::Ok, std::string> register_shared_states(AppHandle& app) {
  namespace fs = std::filesystem;
  fs::path folder = app.app_data_folder();
  if (folder.empty()) return qw::unexpected(std::string("unknown path"));
  std::error_code ec;
  // create_directories returns true only when it made the folder here, so the 0700 mode is set on
  // a new folder and never on one that already existed.
  bool created = fs::create_directories(folder, ec);
  if (ec) return qw::unexpected(ec.message());
  // A path that exists but is not a folder is reported with the system's ENOTDIR text.
  if (!fs::is_directory(folder, ec)) return qw::unexpected(std::string(std::strerror(ENOTDIR)));
  if (created) ::chmod(folder.c_str(), 0700);

  StateRegistry& states = app.states();
  // The file states come before the account, so an account failure leaves them registered but
  // stops setup before any sync state exists.
  commands::register_file_states(states, folder);  // access, then the recovery and last-script stores

  if (auto account = account::register_account_state(states, account::api_base()); !account) {
    return qw::unexpected(std::move(account).error());
  }

  auto links = std::make_shared<sync::LinkStore>();
  links->path = folder / "sync-links.json";
  states.manage(kLinkStoreState, links);
  states.manage(kSessionRegistryState, std::make_shared<sync::SessionRegistry>());
  // The copies folder is only a path here; nothing creates it at this point.
  states.manage(kCopiesFolderState, std::make_shared<sync::CopiesFolder>(sync::CopiesFolder{folder / "sync-copies"}));

  account::startup_revoke_task(app);
  return qw::Ok{};
}

qw::Expected<qw::Ok, std::string> setup_app(App& app, GtkWidget* menu_bar, GtkAccelGroup* accel) {
  auto states = register_shared_states(app);
  if (!states) return states;
  return create_main_window(app, menu_bar, accel);
}

}  // namespace qw::shell
