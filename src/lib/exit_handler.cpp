#include "lib/exit_handler.h"

#include <cstdio>
#include <cstdlib>

#include "account/account.h"
#include "lib/app_handle.h"
#include "lib/sessions.h"
#include "lib/shared_states.h"

namespace qw::shell {

void on_app_exit(AppHandle& app) {
  auto account = app.states().get<account::Account>(kAccountState);
  if (!account) {
    std::fprintf(stderr, "state not managed: %s\n", std::string(kAccountState).c_str());
    std::_Exit(101);
  }
  auto sessions = app.states().get<sync::SessionRegistry>(kSessionRegistryState);
  if (!sessions) {
    std::fprintf(stderr, "state not managed: %s\n", std::string(kSessionRegistryState).c_str());
    std::_Exit(101);
  }
  std::string version = sync::client_version();
  sync::leave_all_sessions(*sessions, version, kLeaveSessionsLimit, account->leave_session);
}

}  // namespace qw::shell
