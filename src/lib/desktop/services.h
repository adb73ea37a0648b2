#pragma once
// The general services the page may call besides its commands ("plugin:<service>|<command>"),
// one row each in the table of services.cpp: its name, the permission that grants it to the page
// (checked against the permission table before it is served), its argument record and its
// handler.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/channel.h"
#include "lib/permissions.h"

namespace qw::shell {

class App;

struct ServiceCall {
  App& app;
  const IpcRequest& request;
  const GrantedScope& scope;
  ResponderPtr responder;  // the handler answers through it, now or later
};

struct ServiceRow {
  std::string_view name;
  std::string_view permission;
  std::function<void(ServiceCall&)> serve;  // reads the arguments, then runs the handler
};

const std::vector<ServiceRow>& service_rows();

// Serves a request the permission table has granted; answers it exactly once.
void serve_service(App& app, const IpcRequest& request, const GrantedScope& scope, const ResponderPtr& responder);

}  // namespace qw::shell
