/*
 * Builds the dispatcher's table of sync commands and registers the shared objects they take.
 * Commands that talk to the service go through service_command, which returns at once and finishes
 * the work on the account's pool, resolving or rejecting the call's responder later. Link and
 * pairing commands are plain task rows that turn their result into an answer with sync_reply.
 * register_sync_states adds the LinkStore and SessionRegistry that rows ask for, and gives the
 * account a hook that leaves a session.
 */
#include "sync/sync_rows.h"

#include "lib/command.h"
#include "lib/sessions.h"
#include "records/arguments.h"
#include "records/stored.h"
#include "sync/account_service.h"
#include "sync/drafts.h"
#include "sync/editing_sessions.h"
#include "sync/link_commands.h"
#include "sync/paired_files.h"

namespace qw::sync {
namespace {

using account::Account;
using files::FileAccess;
using shell::CommandCall;
using shell::NoArgs;
using shell::Outcome;

constexpr shell::RunOn task = shell::RunOn::task;

// A command of the service: its handler runs on the account's own pool, so a stalled service never
// holds up a file command. The handler takes the service first, then the row's other shared
// objects, then its record.
template <class Args, class... States, class Handler>
shell::CommandRow service_command(shell::CommandName name, Handler handler) {
  // Account is listed first among the shared objects so the handler receives it ahead of the row's
  // other states.
  return shell::command<Args, Account, States...>(
      name, task,
      [handler](CommandCall& call, Account& account, States&... states, Args& args) -> std::optional<Outcome> {
        // The responder, the handler and the record are captured by value, while the account and
        // the other states are captured by reference.
        account.spawn([responder = call.responder, &account, &states..., handler, args = std::move(args)] {
          AccountService service(account);
          Outcome outcome;
          // NoArgs handlers take no record, so none is passed to them.
          if constexpr (std::is_same_v<Args, NoArgs>) {
            outcome = sync_reply(handler(service, states...));
          } else {
            outcome = sync_reply(handler(service, states..., args));
          }
          // Success resolves with the value's JSON; failure rejects with the SyncError object's
          // JSON.
          if (outcome.ok) {
            responder->resolve(std::move(outcome.json));
          } else {
            responder->reject(std::move(outcome.json));
          }
        });
        // No outcome is given here; the pooled job answers through the responder.
        return std::nullopt;
      });
}

}  // namespace

std::vector<shell::CommandRow> sync_command_rows() {
  using shell::command;
  // The plain rows turn their SyncResult into an Outcome the same way the service rows do.
  const auto answer = [](const auto& result) { return sync_reply(result); };
  return {
      service_command<NoArgs>("sync_list_drafts", list_drafts),
      service_command<DraftIdArgs>("sync_get_draft", get_draft),
      service_command<CreateDraftArgs>("sync_create_draft", create_draft),
      service_command<PushArgs>("sync_push", push_draft),
      command<LinkPathArgs, LinkStore>("sync_link_get", task, link_get, answer),
      command<LinkSetArgs, FileAccess, LinkStore>("sync_link_set", task, link_set, answer),
      command<LinkPathArgs, LinkStore>("sync_link_remove", task, link_remove, answer),
      command<LinkedPathsArgs, LinkStore>("sync_linked_paths", task, linked_paths, answer),
      command<PairedFilesArgs, FileAccess, LinkStore>("sync_paired_files", task, paired_files, answer),
      service_command<CheckInArgs, SessionRegistry>("sync_session_check_in", session_check_in),
      service_command<DraftIdArgs, SessionRegistry>("sync_session_leave", session_leave),
  };
}

qw::Expected<qw::Ok, std::string> register_sync_states(shell::StateRegistry& states,
                                                       const std::filesystem::path& app_data_folder,
                                                       const std::shared_ptr<account::Account>& account) {
  auto registered = shell::manage_each(states, std::make_shared<LinkStore>((app_data_folder / "sync-links.json").string()),
                                       std::make_shared<SessionRegistry>());
  // When either object cannot be registered the error is returned and the account's hook stays
  // unset.
  if (!registered) return registered;
  // Leaving at exit may outlast the wait for it; the account is then left to go its own way.
  account->leave_session = [weak = std::weak_ptr<account::Account>(account)](const std::string& id,
                                                                              const std::string& version) {
    // The hook is stored on the account itself, so holding it weakly avoids the account keeping
    // itself alive; once the account is gone the leave is skipped.
    if (auto held = weak.lock()) {
      AccountService service(*held);
      leave_session(service, id, version);
    }
  };
  return qw::Ok{};
}

}  // namespace qw::sync
