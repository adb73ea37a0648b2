#pragma once
// The native menu bar: File (Close, Quit), Edit, Window, Help. Only Quit is bound (Ctrl+Q); the
// edit items show their usual shortcuts without taking them, so the page's editor keeps its keys.

#include <string_view>

#include <gtk/gtk.h>

#include "common/expected.h"
#include "lib/app_handle.h"

namespace qw::shell {

class App;

inline constexpr std::string_view kQuitItemId = "quorvallen-quit";
inline constexpr std::string_view kQuitRequestedEvent = "quit-requested";

// Builds the menu bar (a floating-free reference the caller owns) and binds Ctrl+Q in `accel`.
qw::Expected<GtkWidget*, std::string> build_app_menu(App& app, GtkAccelGroup* accel);

// Called for every menu item chosen; only the Quit item's id asks the page to quit.
void handle_menu_event(AppHandle& app, std::string_view item_id);

// The window's close request, as the close button and the Close items send it.
void request_close(App& app);

}  // namespace qw::shell
