#pragma once
// The general services the page may call besides its commands: window title and closing, event
// listening, the native log, opening an address, the version, message dialogs and restart.

#include "lib/channel.h"
#include "lib/permissions.h"

namespace qw::shell {

class App;

// Serves a request the permission table has granted; answers it exactly once.
void serve_service(App& app, const IpcRequest& request, const GrantedScope& scope, const ResponderPtr& responder);

// The page's log levels by number (1 trace ... 5 error); anything else reads as Info.
enum class PageLogLevel { trace = 1, debug = 2, info = 3, warn = 4, error = 5 };
// "webview" or "webview::<location>".
std::string page_log_target(const std::string& location);

}  // namespace qw::shell
