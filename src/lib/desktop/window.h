#pragma once
// The main window: a GTK window with the native menu over the web view that shows the page from
// the program's own scheme, guarded against navigating anywhere else.

#include <string_view>

#include <gtk/gtk.h>

#include <string>

#include "common/expected.h"

namespace qw::shell {

class App;

inline constexpr std::string_view kCloseRequestedEvent = "window-close-requested";

// Creates the window of the configuration entry "main" ("window not found" without one).
qw::Expected<qw::Ok, std::string> create_main_window(App& app, GtkWidget* menu_bar, GtkAccelGroup* accel);

}  // namespace qw::shell
