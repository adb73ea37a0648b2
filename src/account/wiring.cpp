#include "account/wiring.h"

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

qw::Expected<qw::Ok, std::string> open_in_browser(const std::string& url) { return shell::open_uri_blocking(url); }

// Runs the command on the service pool and answers from there.
std::optional<Outcome> on_service_pool(CommandCall& call, Account& account,
                                       std::function<Outcome(Account&)> run) {
  account.spawn([account = call.app.states().get<Account>(), run = std::move(run), responder = call.responder] {
    Outcome outcome = run(*account);
    if (outcome.ok) {
      responder->resolve(std::move(outcome.json));
    } else {
      responder->reject(std::move(outcome.json));
    }
  });
  return std::nullopt;
}

LeaveSessions leave_sessions_of(Account& account, const std::shared_ptr<sync::SessionRegistry>& sessions) {
  return [&account, sessions] {
    sync::leave_all_sessions(*sessions, sync::client_version(), shell::kLeaveSessionsLimit, account.leave_session);
  };
}

std::optional<Outcome> status(CommandCall& call, const NoArgs&, Account& account) {
  return on_service_pool(call, account, [](Account& a) { return reply(a.account_status()); });
}

std::optional<Outcome> connect_start(CommandCall& call, const NoArgs&, Account& account, sync::SessionRegistry&) {
  auto sessions = call.app.states().get<sync::SessionRegistry>();
  return on_service_pool(call, account, [sessions](Account& a) {
    return reply(a.connect_start(leave_sessions_of(a, sessions), open_in_browser));
  });
}

std::optional<Outcome> connect_poll(CommandCall& call, const NoArgs&, Account& account) {
  return on_service_pool(call, account, [](Account& a) { return reply(a.connect_poll()); });
}

std::optional<Outcome> connect_cancel(CommandCall& call, const NoArgs&, Account& account) {
  return on_service_pool(call, account, [](Account& a) { return reply(a.connect_cancel()); });
}

std::optional<Outcome> open_link(CommandCall& call, const NoArgs&, Account& account) {
  return on_service_pool(call, account, [](Account& a) { return reply(a.open_link(open_in_browser)); });
}

std::optional<Outcome> sign_out(CommandCall& call, const NoArgs&, Account& account, sync::SessionRegistry&) {
  auto sessions = call.app.states().get<sync::SessionRegistry>();
  return on_service_pool(call, account,
                         [sessions](Account& a) { return reply(a.sign_out(leave_sessions_of(a, sessions))); });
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
  states.manage(account);
  // The exit handler leaves the sessions still held through whatever the sync side installed.
  states.manage(std::make_shared<sync::SessionLeaver>(sync::SessionLeaver{
      [account](const std::string& draft_id, const std::string& version) {
        if (account->leave_session) account->leave_session(draft_id, version);
      }}));
  return account;
}

void startup_revoke_task(shell::AppHandle& app) {
  auto account = app.states().get<Account>();
  if (!account) return;
  account->spawn([account] { account->revoke_pending(); });
}

// Every command runs as a task that hands it on to the service pool.
std::vector<shell::CommandRow> account_command_rows() {
  using shell::command;
  using sync::SessionRegistry;
  constexpr auto task = shell::RunOn::task;
  return {
      command<NoArgs, Account>("account_status", task, status),
      command<NoArgs, Account, SessionRegistry>("account_connect_start", task, connect_start),
      command<NoArgs, Account>("account_connect_poll", task, connect_poll),
      command<NoArgs, Account>("account_connect_cancel", task, connect_cancel),
      command<NoArgs, Account>("account_open_link", task, open_link),
      command<NoArgs, Account, SessionRegistry>("account_sign_out", task, sign_out),
  };
}

}  // namespace qw::account
