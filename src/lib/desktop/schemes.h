#pragma once
// The web context's two schemes: quorvallen://localhost/ serves the embedded page, and
// ipc://localhost/<command> carries the page's requests to the native half.

#include <webkit2/webkit2.h>

#include "lib/channel.h"

namespace qw::shell {

class App;

void register_schemes(App& app, WebKitWebContext* context);

// Where one request of the page goes: a general service (checked against the permission table)
// or the command dispatcher. Answers every request exactly once.
void route_request(App& app, IpcRequest request, const ResponderPtr& responder);

}  // namespace qw::shell
