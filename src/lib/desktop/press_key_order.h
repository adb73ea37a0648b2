#pragma once
// Keys typed right after a click reach the page after the click: from a button press on the web
// view until the page has taken that press (or a short deadline), keys meant for the view wait,
// then go on in order, each once, through the view's own key handling (input method included).

#include <webkit2/webkit2.h>

namespace qw::shell {

// Connects to `view` and `content` (the view's content manager) before the page loads; lives as
// long as the view.
void keep_keys_after_presses(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace qw::shell
