#pragma once
// The account state in the registry, the six account commands in the dispatcher's rows, and the
// start-up revocation. Service and keychain work runs on a pool of its own, so a 20-second request
// never delays a file command.

#include <memory>
#include <string>

#include "account/account.h"
#include "common/expected.h"
#include "lib/app_handle.h"
#include "lib/dispatcher.h"
#include "lib/state_registry.h"

namespace qw::account {

// Builds the Account over the Secret Service vault and the HTTP transport to `base`, with its own
// service pool, and registers it under the account state's key. Fails with the HTTP client's words.
qw::Expected<std::shared_ptr<Account>, std::string> register_account_state(shell::StateRegistry& states,
                                                                           const std::string& base);

// Revokes the keys left waiting, on the service pool; nobody waits for it.
void startup_revoke_task(shell::AppHandle& app);

void wire_account_commands(shell::Dispatcher& dispatcher);

}  // namespace qw::account
