#include "account/wiring.h"

#include <functional>

#include "account/http_transport.h"
#include "account/keychain_vault.h"
#include "lib/exit_handler.h"
#include "lib/opener.h"
#include "lib/runtime.h"
#include "lib/sessions.h"
#include "lib/command.h"
#include "records/results.h"

namespace qw::account {
namespace {

constexpr unsigned kServiceThreads = 6;

using shell::CommandCall;
using shell::NoArgs;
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

// A command of the account: its handler runs on the service pool and answers from there. The
// handler takes the account, then the row's other shared objects, held until it has run.
template <class... States, class Handler>
shell::CommandRow account_command(shell::CommandName name, Handler handler) {
  return shell::command<NoArgs, Account, States...>(
      name, shell::RunOn::task, [handler](CommandCall& call, Account& account, States&...) -> std::optional<Outcome> {
        account.spawn([handler, responder = call.responder, held = call.app.states().get<Account>(),
                       ... states = call.app.states().get<States>()] {
          Outcome outcome = reply(std::invoke(handler, *held, *states...));
          if (outcome.ok) {
            responder->resolve(std::move(outcome.json));
          } else {
            responder->reject(std::move(outcome.json));
          }
        });
        return std::nullopt;
      });
}

qw::Expected<qw::Ok, std::string> open_in_browser(const std::string& url) { return shell::open_uri_blocking(url); }

LeaveSessions leave_sessions_of(Account& account, sync::SessionRegistry& sessions) {
  return [&account, &sessions] {
    sync::leave_all_sessions(sessions, sync::client_version(), shell::kLeaveSessionsLimit, account.leave_session);
  };
}

// The handlers that hand the account what it asks of the program: leaving sessions, a browser.
AccountResult<records::ConnectStart> connect_start(Account& account, sync::SessionRegistry& sessions) {
  return account.connect_start(leave_sessions_of(account, sessions), open_in_browser);
}

AccountResult<qw::Ok> open_link(Account& account) { return account.open_link(open_in_browser); }

AccountResult<qw::Ok> sign_out(Account& account, sync::SessionRegistry& sessions) {
  return account.sign_out(leave_sessions_of(account, sessions));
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
  // The exit handler leaves the sessions still held through whatever the sync side installed.
  auto registered = shell::manage_each(states, account,
                                       std::make_shared<sync::SessionLeaver>(sync::SessionLeaver{
                                           [account](const std::string& draft_id, const std::string& version) {
                                             if (account->leave_session) account->leave_session(draft_id, version);
                                           }}));
  if (!registered) return qw::unexpected(std::move(registered).error());
  return account;
}

void startup_revoke_task(shell::AppHandle& app) {
  auto account = app.states().get<Account>();
  if (!account) return;
  account->spawn([account] { account->revoke_pending(); });
}

// Every command runs as a task that hands it on to the service pool.
std::vector<shell::CommandRow> account_command_rows() {
  using sync::SessionRegistry;
  return {
      account_command("account_status", &Account::account_status),
      account_command<SessionRegistry>("account_connect_start", connect_start),
      account_command("account_connect_poll", &Account::connect_poll),
      account_command("account_connect_cancel", &Account::connect_cancel),
      account_command("account_open_link", open_link),
      account_command<SessionRegistry>("account_sign_out", sign_out),
  };
}

}  // namespace qw::account
