#pragma once
// The account state the setup hook registers. The account module replaces this small form with
// the full one (credential vault, device link, locks) when it lands; the shell relies only on
// what is here.

#include <string>

#include "common/expected.h"
#include "lib/sessions.h"

namespace qw::account {

// The service's base address.
std::string api_base();

struct HttpTransport {
  std::string base;
  static qw::Expected<HttpTransport, std::string> create(std::string base);
};

struct Account {
  HttpTransport transport;
  std::string base;
  // Leaves one editing session on the service; empty until the sync module provides it.
  qw::sync::LeaveSession leave_session;
};

}  // namespace qw::account

namespace qw::shell {
class AppHandle;
}

namespace qw::account {
// The start-up task that revokes keys still waiting in the pending-revoke list; nothing to do
// until the account module brings the credential vault.
void startup_revoke_task(qw::shell::AppHandle& app);
}  // namespace qw::account
