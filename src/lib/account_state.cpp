/*
 * Gives the service's base address and wraps any base address in a transport, which never fails;
 * the start-up revoke task has no work.
 */
#include "lib/account_state.h"

namespace qw::account {

std::string api_base() { return "https://quorvallen.com"; }

qw::Expected<HttpTransport, std::string> HttpTransport::create(std::string base) {
  return HttpTransport{std::move(base)};
}

}  // namespace qw::account

namespace qw::account {
void startup_revoke_task(qw::shell::AppHandle&) {}
}  // namespace qw::account
