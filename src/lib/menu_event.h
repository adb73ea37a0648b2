#pragma once
// What a chosen menu item asks of the page; only Quit asks anything.

#include <string_view>

#include "lib/app_handle.h"

namespace qw::shell {

inline constexpr std::string_view kQuitItemId = "quorvallen-quit";
inline constexpr std::string_view kQuitRequestedEvent = "quit-requested";

// Called for every menu item chosen; only the Quit item's id asks the page to quit.
void handle_menu_event(AppHandle& app, std::string_view item_id);

}  // namespace qw::shell
