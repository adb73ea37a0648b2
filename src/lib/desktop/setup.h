#pragma once
// The setup hook: the app data folder, the shared states of every module, the start-up revoke
// task, and last the main window, so no command of the page can find a state missing.

#include <gtk/gtk.h>

#include <string>

#include "common/expected.h"
#include "lib/desktop/window.h"

namespace qw::shell {

class App;
class AppHandle;

// Steps 1-10 (folder, states, revoke task); the main window is the caller's last step.
qw::Expected<qw::Ok, std::string> register_shared_states(AppHandle& app);
qw::Expected<qw::Ok, std::string> setup_app(App& app, const MenuBuilder& build_menu, GtkAccelGroup* accel);

}  // namespace qw::shell
