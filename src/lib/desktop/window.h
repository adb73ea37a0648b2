#pragma once
// The main window: a GTK window with the native menu over the web view that shows the page from
// the program's own scheme, guarded against navigating anywhere else.

#include <string_view>

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "common/expected.h"

namespace qw::shell {

class App;

inline constexpr std::string_view kCloseRequestedEvent = "window-close-requested";

// Builds the menu bar (a floating-free reference the caller owns).
using MenuBuilder = std::function<qw::Expected<GtkWidget*, std::string>()>;

// Creates the window of the configuration entry "main" ("window not found" without one). The page
// starts loading first; the menu bar is built, and the window put together, while the page's
// process starts.
qw::Expected<qw::Ok, std::string> create_main_window(App& app, const MenuBuilder& build_menu, GtkAccelGroup* accel);

}  // namespace qw::shell
