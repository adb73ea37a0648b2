#include "account/wiring.h"

#include "account/http_transport.h"
#include "account/keychain_vault.h"
#include "lib/exit_handler.h"
#include "lib/opener.h"
#include "lib/runtime.h"
#include "lib/sessions.h"
#include "lib/shared_states.h"
#include "records/results.h"

namespace qw::account {
namespace {

constexpr unsigned kServiceThreads = 6;

using shell::CommandCall;
using shell::Outcome;

template <class T>
Outcome reply(const AccountResult<T>& result) {
  if (!result) return Outcome::error_json(records::account_error_to_json(result.error()));
  if constexpr (std::is_same_v<T, qw::Ok>) {
    return Outcome::null();
  } else {
    return Outcome::answer(records::to_json(*result));
  }
}

qw::Expected<qw::Ok, std::string> open_in_browser(const std::string& url) { return shell::open_uri_blocking(url); }

// Hands the command to the service pool and answers from there.
void wire(shell::Dispatcher& dispatcher, std::string_view command,
          std::function<Outcome(Account&, shell::AppHandle&)> run) {
  shell::CommandRow* row = dispatcher.row(command);
  if (row == nullptr) return;
  row->handler = [command, run = std::move(run)](CommandCall& call) -> std::optional<Outcome> {
    auto account = call.app.states().get<Account>(shell::kAccountState);
    if (!account) return Outcome::sentence(shell::missing_state_error("account", command));
    account->spawn([account, run, responder = call.responder, &app = call.app] {
      Outcome outcome = run(*account, app);
      if (outcome.ok) {
        responder->resolve(std::move(outcome.json));
      } else {
        responder->reject(std::move(outcome.json));
      }
    });
    return std::nullopt;
  };
}

LeaveSessions leave_sessions_of(Account& account, shell::AppHandle& app) {
  return [&account, &app] {
    auto sessions = app.states().get<sync::SessionRegistry>(shell::kSessionRegistryState);
    if (!sessions) return;
    sync::leave_all_sessions(*sessions, sync::client_version(), shell::kLeaveSessionsLimit, account.leave_session);
  };
}

}  // namespace

qw::Expected<std::shared_ptr<Account>, std::string> register_account_state(shell::StateRegistry& states,
                                                                           const std::string& base) {
  auto transport = HttpTransport::create(base);
  if (!transport) return qw::unexpected(std::move(transport).error());
  // Threads that may hang in a request are never joined: the process ends without them.
  auto pool = std::shared_ptr<shell::WorkerPool>(std::make_unique<shell::WorkerPool>(kServiceThreads).release(),
                                                 [](shell::WorkerPool*) {});
  AccountOptions options;
  options.spawn = [pool](std::function<void()> task) { pool->spawn(std::move(task)); };
  auto account = std::make_shared<Account>(*transport, std::make_shared<KeychainVault>(), base, std::move(options));
  states.manage(shell::kAccountState, account);
  return account;
}

void startup_revoke_task(shell::AppHandle& app) {
  auto account = app.states().get<Account>(shell::kAccountState);
  if (!account) return;
  account->spawn([account] { account->revoke_pending(); });
}

void wire_account_commands(shell::Dispatcher& dispatcher) {
  wire(dispatcher, "account_status", [](Account& account, shell::AppHandle&) { return reply(account.account_status()); });
  wire(dispatcher, "account_connect_start", [](Account& account, shell::AppHandle& app) {
    return reply(account.connect_start(leave_sessions_of(account, app), open_in_browser));
  });
  wire(dispatcher, "account_connect_poll", [](Account& account, shell::AppHandle&) { return reply(account.connect_poll()); });
  wire(dispatcher, "account_connect_cancel",
       [](Account& account, shell::AppHandle&) { return reply(account.connect_cancel()); });
  wire(dispatcher, "account_open_link",
       [](Account& account, shell::AppHandle&) { return reply(account.open_link(open_in_browser)); });
  wire(dispatcher, "account_sign_out", [](Account& account, shell::AppHandle& app) {
    return reply(account.sign_out(leave_sessions_of(account, app)));
  });
}

}  // namespace qw::account
