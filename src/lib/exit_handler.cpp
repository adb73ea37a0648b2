/*
 * Fetches the session leaver and the session registry from the managed states, ending the process
 * at once with code 101 when either is missing. It then leaves every session under the client
 * version within `kLeaveSessionsLimit`.
 */
#include "lib/exit_handler.h"

#include <cstdio>
#include <cstdlib>

#include "lib/app_handle.h"
#include "lib/sessions.h"

namespace qw::shell {

void on_app_exit(AppHandle& app) {
  auto leaver = app.states().get<sync::SessionLeaver>();
  if (!leaver) {
    std::fprintf(stderr, "state not managed: qw::sync::SessionLeaver\n");
    std::_Exit(101);
  }
  auto sessions = app.states().get<sync::SessionRegistry>();
  if (!sessions) {
    std::fprintf(stderr, "state not managed: qw::sync::SessionRegistry\n");
    std::_Exit(101);
  }
  std::string version = sync::client_version();
  sync::leave_all_sessions(*sessions, version, kLeaveSessionsLimit, leaver->leave);
}

}  // namespace qw::shell
