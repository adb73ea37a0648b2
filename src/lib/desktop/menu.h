#pragma once
// The native menu bar: File (Close, Quit), Edit, Window, Help. Only Quit is bound (Ctrl+Q); the
// edit items show their usual shortcuts without taking them, so the page's editor keeps its keys.
// Undo, Redo and Select All go to the page (the event below: "undo", "redo" or "selectAll") once it
// listens for them.

#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "common/expected.h"
#include "lib/menu_event.h"

namespace qw::shell {

class App;

inline constexpr std::string_view kEditMenuEvent = "edit-menu-command";

// Builds the menu bar (a floating-free reference the caller owns) and binds Ctrl+Q in `accel`.
qw::Expected<GtkWidget*, std::string> build_app_menu(App& app, GtkAccelGroup* accel);

// The window's close request, as the close button and the Close items send it.
void request_close(App& app);

}  // namespace qw::shell
