#pragma once
// What the page's content may ask of the window besides navigating: the engine's own context menu,
// downloads, permission requests (camera, microphone, location, notifications, clipboard reading,
// pointer lock), fullscreen and printing. The page needs none of these: exports are saved through
// the program's own command, and the writer's text never leaves the window any other way. Each is
// refused here, at the window, whatever part of the page asked.

#include <webkit2/webkit2.h>

namespace qw::shell {

// Whether the engine's context menu keeps an item: editing and spelling, never an item that loads,
// opens a window or saves a file (those would go round the navigation guard).
bool keeps_menu_action(WebKitContextMenuAction action);

// Hooks the refusals on the view and its context (downloads are the context's).
void refuse_content_requests(WebKitWebView* view, WebKitWebContext* context);

}  // namespace qw::shell
