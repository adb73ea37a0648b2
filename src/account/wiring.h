#pragma once
// The account state in the registry, the six account commands' rows, and the start-up
// revocation. Service and keychain work runs on a pool of its own, so a 20-second request never
// delays a file command.

#include <memory>
#include <string>
#include <vector>

#include "account/account.h"
#include "common/expected.h"
#include "lib/app_handle.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::shell {
template <>
inline constexpr std::string_view state_field<account::Account> = "account";
}  // namespace qw::shell

namespace qw::account {

// Builds the Account over the Secret Service vault and the HTTP transport to `base`, with its own
// service pool, and registers it, with the way the exit handler leaves sessions through it. Fails
// with the HTTP client's words.
qw::Expected<std::shared_ptr<Account>, std::string> register_account_state(shell::StateRegistry& states,
                                                                           const std::string& base);

// Revokes the keys left waiting, on the service pool; nobody waits for it.
void startup_revoke_task(shell::AppHandle& app);

std::vector<shell::CommandRow> account_command_rows();

}  // namespace qw::account
